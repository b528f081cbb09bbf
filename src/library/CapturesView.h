#pragma once

#include <QWidget>

class AppModel;
class LibraryGridView;
class QLabel;
class QPushButton;
class QStackedLayout;

// The Captures section: how many captures there are and where they live,
// above the library as a grid of thumbnails; with no captures, an invitation
// to take the first one with a Capture button (Return presses it).
class CapturesView : public QWidget
{
    Q_OBJECT

public:
    explicit CapturesView(AppModel &model, QWidget *parent = nullptr);

    LibraryGridView *grid() const { return m_grid; }
    QLabel *countLabel() const { return m_count; }
    QLabel *emptyDescriptionLabel() const { return m_description; }
    QPushButton *captureButton() const { return m_captureButton; }
    bool isShowingEmptyState() const;

private:
    QWidget *buildEmptyState();
    QWidget *buildLibrary();
    void updateFromLibrary();
    void updateDescription();

    AppModel &m_model;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_emptyPage = nullptr;
    QWidget *m_libraryPage = nullptr;
    QLabel *m_description = nullptr;
    QPushButton *m_captureButton = nullptr;
    QLabel *m_countIcon = nullptr;
    QLabel *m_count = nullptr;
    LibraryGridView *m_grid = nullptr;
};
