#pragma once

#include "app/AppModel.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLabel;
class QListWidget;
class QStackedWidget;
class PermissionWarning;
class StatusFooter;

// The main window's content: the sections listed in a sidebar with the
// status at its foot, and the chosen section beside it under the brand and,
// while capturing is not possible, the warning that says why.
class MainView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sidebarMinimumWidth = 190;
    static constexpr int sidebarIdealWidth = 210;
    static constexpr int sidebarMaximumWidth = 250;

    explicit MainView(AppModel &model, QWidget *parent = nullptr);
    ~MainView() override;

    // The warning's detail: what the user can do about it on this session.
    enum class Session { X11, Wayland };
    static Session currentSession();
    static QString permissionDetail(Session session);
    static QString trayHint();

    QListWidget *sidebarList() const { return m_list; }
    QWidget *sidebar() const { return m_sidebar; }
    QStackedWidget *detail() const { return m_detail; }
    PermissionWarning *permissionWarning() const { return m_warning; }
    StatusFooter *statusFooter() const { return m_footer; }
    QLabel *trayHintLabel() const { return m_trayHint; }
    // The rating sheet while it is open.
    QDialog *ratingSheet() const { return m_sheet; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *createSidebar();
    QWidget *createDetailColumn();
    void selectSection(AppModel::Section section);
    void updateTrayHint();
    void updateRatingSheet();
    void openRatingSheet();
    void refreshSymbols();

    AppModel &m_model;
    QWidget *m_sidebar = nullptr;
    QListWidget *m_list = nullptr;
    StatusFooter *m_footer = nullptr;
    QLabel *m_trayHint = nullptr;
    QWidget *m_warningHolder = nullptr;
    PermissionWarning *m_warning = nullptr;
    QStackedWidget *m_detail = nullptr;
    QPointer<QDialog> m_sheet;
};
