/*
 * Shows whether capturing is ready as a coloured dot beside a wrapping label, and both are
 * recomputed by refresh. refresh reads the stored capture-screen shortcut and the model's
 * screen-recording permission, then turns them into text through the static statusText. It paints
 * the dot green when recording is allowed and orange otherwise. The constructor ties refresh to
 * permission changes and to shortcut changes for the capture-screen name only, then calls it once.
 */
#include "StatusFooter.h"

#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "app/AppModel.h"
#include "ui/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Side of the square dot in pixels; the constructor also uses it to line the dot up with the
// label's baseline.
constexpr int dotSize = 9;

// Fills its whole fixed rectangle with a borderless circle in color; the footer sets color and
// calls update to repaint.
class StatusDot : public QWidget
{
public:
    explicit StatusDot(QWidget *parent) : QWidget(parent) { setFixedSize(dotSize, dotSize); }

    // Written only by StatusFooter::refresh and read at every paint.
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

StatusFooter::StatusFooter(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_dot(new StatusDot(this)), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("statusFooter"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    // The dot sits with its bottom just below the first line's baseline.
    const QFontMetrics metrics(m_label->font());
    auto *dotColumn = new QVBoxLayout;
    // Top margin = ascent + 1 − dotSize: with a 13-pixel ascent the dot starts 5 pixels down and
    // ends at 14, one below the baseline; std::max keeps the margin at 0 when the ascent is under
    // 8.
    dotColumn->setContentsMargins(0, std::max(0, metrics.ascent() + 1 - dotSize), 0, 0);
    dotColumn->addWidget(m_dot);
    // The stretch under the dot holds it at the top when the label wraps to a second line.
    dotColumn->addStretch(1);
    layout->addLayout(dotColumn);
    m_label->setObjectName(QStringLiteral("statusFooter.text"));
    m_label->setForegroundRole(QPalette::PlaceholderText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Fixed vertical policy makes the label take exactly its text's height, one line for "Ready"
    // and two for "Ready" plus the shortcut line.
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_label, 1);

    connect(&model, &AppModel::screenRecordingAllowedChanged, this, &StatusFooter::refresh);
    // The name stores its default the first time it is made, which announces
    // a change: make it before listening.
    const KeyboardShortcuts::Name *captureScreen = &KeyboardShortcuts::Name::captureScreen();
    // Every shortcut change is announced on this one signal; comparing against the captured name
    // keeps other names from refreshing the footer.
    connect(&KeyboardShortcuts::Notifications::instance(), &KeyboardShortcuts::Notifications::shortcutByNameDidChange,
            this, [this, captureScreen](const KeyboardShortcuts::Name &name) {
                if (name == *captureScreen)
                    refresh();
            });
    // The first fill, so text and dot are right before any signal arrives.
    refresh();
}

QString StatusFooter::statusText(bool screenRecordingAllowed, const std::optional<QString> &shortcutText)
{
    // Permission is checked first: with it off the shortcut is never mentioned, even when one is
    // set.
    if (!screenRecordingAllowed)
        return QStringLiteral("Screen Recording is off");
    // With Ctrl+Shift+2 stored this gives "Ready\nCtrl+Shift+2 to capture".
    if (shortcutText)
        return QStringLiteral("Ready\n") + *shortcutText + QStringLiteral(" to capture");
    return QStringLiteral("Ready");
}

QString StatusFooter::text() const
{
    return m_label->text();
}

QColor StatusFooter::dotColor() const
{
    // m_dot is created as a StatusDot in the constructor, which is what this downcast relies on.
    return static_cast<StatusDot *>(m_dot)->color;
}

void StatusFooter::refresh()
{
    std::optional<QString> shortcut;
    // A cleared shortcut leaves the optional empty, so the text is plain "Ready".
    if (const auto value = KeyboardShortcuts::getShortcut(KeyboardShortcuts::Name::captureScreen()))
        shortcut = value->nativeText();
    const bool allowed = m_model.screenRecordingAllowed();
    const QString text = statusText(allowed, shortcut);
    m_label->setText(text);
    // One element for assistive tools: it reads as the status text.
    setAccessibleName(QString(text).replace(u'\n', u' '));
    // The colours are chosen for the appearance the widget has at this refresh.
    const Palette::Appearance appearance = Palette::appearanceOf(this);
    static_cast<StatusDot *>(m_dot)->color =
        allowed ? Palette::successGreen(appearance) : Palette::warningOrange(appearance);
    m_dot->update();
}
