/*
 * Shows and retires the short note over a capture. The constructor sizes the pill to its label,
 * places it over the capture with ToastGeometry and watches the capture's presses. present fades
 * the note in and starts a single-shot timer. dismiss can come from that timer, from a press or
 * from the filter; it fades the note out and deletes it. showNotSaved can change the text later,
 * resizing and re-placing the pill.
 */
#include "ClipboardToastPanel.h"

#include "pins/FloatingCaptureContentView.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/Symbols.h"
#include "pins/ToastGeometry.h"
#include "platform/MainThread.h"
#include "platform/PanelWindows.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace {

QFont noteFont()
{
    QFont font = QGuiApplication::font();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Falls back to 96 dpi when there is no screen or it reports no resolution.
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    // The point size is chosen so the text comes out at 11 logical pixels: at 96 dpi that is 11 ×
    // 72 / 96 = 8.25 points.
    font.setPointSizeF(11.0 * 72.0 / dpi);
    font.setWeight(QFont::Medium);
    return font;
}

const QString &noteText()
{
    static const QString text = QStringLiteral("Copied");
    return text;
}

const QString &notSavedText()
{
    static const QString text = QStringLiteral("Copied · not saved");
    return text;
}

} // namespace

ClipboardToastPanel::ClipboardToastPanel(FloatingCapturePanel *capture) : QWidget(capture)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Mapped without the window manager: a managed note sits in a frame of
    // the window manager's, and the frame would take the presses that the
    // note lets through to the capture beneath.
    PanelWindows::configure(this, PanelWindows::Placement::Overlay);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("Copied note"));
    setWindowTitle(QStringLiteral("Copied note"));
    m_text = noteText();
    setAccessibleName(noteText());
    // The reason for a capture that was not saved shows on hover, though the
    // note never becomes the active window.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // This first size is measured for "Copied"; showNotSaved measures again for its longer text.
    const QSizeF size = ToastGeometry::toastSize(std::ceil(labelWidth()));
    const QRectF targetFrame = capture ? QRectF(capture->geometry()) : QRectF();
    const QRectF frame = ToastGeometry::toastFrame(targetFrame, size);
    setGeometry(int(std::lround(frame.x())), int(std::lround(frame.y())), int(size.width()), int(size.height()));
    // Presses go through the note to the capture beneath, so that a click or
    // double-click on the middle of a fresh capture does what it does
    // anywhere else on it; the capture's first press dismisses the note.
    setWindowFlag(Qt::WindowTransparentForInput);
    PanelWindows::makeSticky(this);
    // Without a compositor the note takes the pill's shape, in the pixels of
    // whichever screen it is on.
    PanelWindows::keepShapedToContent(this);
    m_target = capture;
    // Watching the content view lets a press on the capture dismiss the note while the press still
    // goes on to the capture.
    if (capture)
        capture->contentView()->installEventFilter(this);
}

bool ClipboardToastPanel::eventFilter(QObject *watched, QEvent *event)
{
    // m_dismissing stops a second press during the fade-out from starting another fade. Nothing is
    // consumed, because the base call returns false.
    if (event->type() == QEvent::MouseButtonPress && !m_dismissing)
        dismiss();
    return QWidget::eventFilter(watched, event);
}

ClipboardToastPanel::~ClipboardToastPanel() = default;

FloatingCapturePanel *ClipboardToastPanel::target() const
{
    return m_target;
}

double ClipboardToastPanel::labelWidth()
{
    return QFontMetricsF(noteFont()).horizontalAdvance(noteText());
}

void ClipboardToastPanel::showNotSaved(const QString &reason, Copied copied)
{
    TACKLET_ASSERT_MAIN_THREAD();
    m_text = copied == Copied::Yes ? notSavedText() : QStringLiteral("Not saved");
    setAccessibleName(m_text);
    setAccessibleDescription(reason);
    setToolTip(reason);
    const QSizeF size = ToastGeometry::toastSize(std::ceil(QFontMetricsF(noteFont()).horizontalAdvance(m_text)));
    // If the capture has gone, the note is placed relative to its own current frame.
    const QRectF targetFrame = m_target ? QRectF(m_target->geometry()) : QRectF(geometry());
    const QRectF frame = ToastGeometry::toastFrame(targetFrame, size);
    setGeometry(int(std::lround(frame.x())), int(std::lround(frame.y())), int(size.width()), int(size.height()));
    PanelWindows::shapeToContent(this);
    // Restarting gives the note its full visible time again from now; before present() there is no
    // timer to restart.
    if (m_dismissTimer)
        m_dismissTimer->start(visibleMilliseconds);
    update();
}

void ClipboardToastPanel::animateOpacity(double to, int milliseconds, bool easeOut)
{
    // Stopping the running fade also deletes it, since it was started DeleteWhenStopped, so
    // fade-in and fade-out never drive the opacity at the same time.
    if (m_animation)
        m_animation->stop();
    auto *animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(milliseconds);
    animation->setStartValue(windowOpacity());
    animation->setEndValue(to);
    // The usual ease-out and ease-in timing curves.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    if (easeOut)
        curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    else
        curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    animation->setEasingCurve(curve);
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ClipboardToastPanel::present()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Starting fully transparent before show() keeps the note from flashing at full opacity before
    // the fade begins.
    setWindowOpacity(0);
    show();
    raise();
    animateOpacity(1, fadeInMilliseconds, true);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &ClipboardToastPanel::dismiss);
    m_dismissTimer = timer;
    timer->start(visibleMilliseconds);
}

void ClipboardToastPanel::dismiss()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (m_dismissTimer) {
        m_dismissTimer->stop();
        // deleteLater rather than delete, because dismiss can run from inside this timer's own
        // timeout.
        m_dismissTimer->deleteLater();
    }
    m_dismissing = true;
    animateOpacity(0, fadeOutMilliseconds, false);
    // The lambda is attached to the fade-out just created, so the note is hidden and deleted only
    // when that fade-out finishes.
    connect(m_animation, &QAbstractAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
}

void ClipboardToastPanel::mousePressEvent(QMouseEvent *event)
{
    // A press that does reach the note is taken and dismisses the note, just as a press on the
    // capture does.
    event->accept();
    dismiss();
}

void ClipboardToastPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode first clears the window to transparent so the rounded corners stay see-through;
    // normal blending then draws the pill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), ToastGeometry::cornerRadius, ToastGeometry::cornerRadius);
    painter.fillPath(pill, QColor::fromRgbF(0, 0, 0, 0.85));
    const double middle = height() / 2.0;
    const QRectF icon(ToastGeometry::leadingMargin, middle - ToastGeometry::iconSide / 2, ToastGeometry::iconSide,
                      ToastGeometry::iconSide);
    Symbols::draw(painter, QStringLiteral("doc.on.doc"), icon, Qt::white);
    painter.setFont(noteFont());
    painter.setPen(Qt::white);
    // The label starts after the leading margin, the icon and the gap, and runs to the trailing
    // margin plus one point.
    const double labelX = ToastGeometry::leadingMargin + ToastGeometry::iconSide + ToastGeometry::gap;
    painter.drawText(QRectF(labelX, 0, width() - labelX - ToastGeometry::trailingMargin + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}
