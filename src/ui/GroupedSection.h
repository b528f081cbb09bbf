#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

// One section of a grouped form: an optional small header, a rounded box
// holding the rows (a thin line between consecutive rows) and an optional
// footer in small secondary text.
class GroupedSection : public QWidget
{
    Q_OBJECT

public:
    explicit GroupedSection(const QString &header = QString(), QWidget *parent = nullptr);

    void addRow(QWidget *row);
    void setFooter(const QString &text);
    QLabel *footer() const { return m_footer; }

private:
    QFrame *m_box;
    QVBoxLayout *m_rows;
    QLabel *m_footer = nullptr;
    int m_rowCount = 0;
};

// The rounded box itself, drawn a little apart from the window's background.
class GroupedBox : public QFrame
{
    Q_OBJECT

public:
    explicit GroupedBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The caption-sized secondary text used under sections and in the guide.
namespace TextStyle {
void makeSecondary(QWidget *widget);
void makeCaption(QWidget *widget);
// A font size in device-independent pixels (the size a 1x screen shows).
void setPixelSize(QWidget *widget, int pixels, QFont::Weight weight = QFont::Normal);
} // namespace TextStyle
