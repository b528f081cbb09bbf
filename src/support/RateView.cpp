/*
 * Builds the rating sheet: a stacked widget holding a form page (five StarButtons, a comment box,
 * an error line, Cancel and Send) and a thank-you page. The visible state lives in RateView's
 * fields (stars, hover, busy, sent, error), and each change to them goes through refresh(), which
 * redraws the stars, the Send button, the error line and the page. sendRating builds the JSON body
 * with Rating::requestBody and hands it to a Rating::Sender; its finished signal is checked
 * against a generation counter so a reply from before a reset is dropped. Each non-spontaneous
 * show resets the form.
 */
#include "RateView.h"

#include "app/AppEnvironment.h"
#include "app/AppModel.h"
#include "app/PreferencesStorage.h"
#include "platform/MainThread.h"
#include "support/AppInfo.h"
#include "support/RatingRequest.h"
#include "ui/Palette.h"
#include "ui/PrimaryButton.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace RateViewParts {

namespace {

QPainterPath starPath(const QRectF &box)
{
    const QPointF centre = box.center();
    const qreal outer = std::min(box.width(), box.height()) / 2.0;
    const qreal inner = outer * 0.45;
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + radius * std::cos(angle),
                            centre.y() + outer * 0.08 + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// Four cubic curves run from the bottom tip at 92% of the height up the left lobe to the notch at
// 24% on the centre line, then mirror up the right lobe and back to the tip. Control points at
// -0.02 and 1.02 of the width let the lobes bulge just past the box, which the caller's 2-pixel
// inset absorbs.
QPainterPath heartPath(const QRectF &box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal x = box.left();
    const qreal y = box.top();
    QPainterPath path;
    path.moveTo(x + w / 2, y + h * 0.92);
    path.cubicTo(x + w * 0.1, y + h * 0.62, x - w * 0.02, y + h * 0.28, x + w * 0.25, y + h * 0.12);
    path.cubicTo(x + w * 0.4, y + h * 0.03, x + w * 0.5, y + h * 0.15, x + w / 2, y + h * 0.24);
    path.cubicTo(x + w * 0.5, y + h * 0.15, x + w * 0.6, y + h * 0.03, x + w * 0.75, y + h * 0.12);
    path.cubicTo(x + w * 1.02, y + h * 0.28, x + w * 0.9, y + h * 0.62, x + w / 2, y + h * 0.92);
    return path;
}

} // namespace

// One star of the row: filled in the highlight colour up to the chosen or
// hovered rating, an outline otherwise. Checked while it is the chosen one.
class StarButton : public QAbstractButton
{
public:
    StarButton(int number, QWidget *parent) : QAbstractButton(parent), m_number(number)
    {
        setObjectName(QStringLiteral("rateView.star%1").arg(number));
        setAccessibleName(number == 1 ? RateView::tr("1 star") : RateView::tr("%1 stars").arg(number));
        // Checkable so refresh can mark the chosen star as checked; strong focus lets Tab reach
        // each star on its own.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }

    int number() const { return m_number; }
    void setFilled(bool filled)
    {
        if (filled == m_filled)
            return;
        m_filled = filled;
        update();
    }
    bool isFilled() const { return m_filled; }

    // A square cell four pixels taller than a line of the 21-point symbol font, so every star gets
    // the same size whatever font the widget inherits.
    QSize sizeHint() const override
    {
        const int side = QFontMetrics(symbolFont()).height() + 4;
        return {side, side};
    }

    // Set by RateView; called with true on enter and false on leave, so the view can light the
    // stars up to the one under the pointer.
    std::function<void(bool entering)> hovered;

protected:
    // The view decides which star is checked; a click never unchecks one.
    void nextCheckState() override {}

    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        if (hovered)
            hovered(true);
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        if (hovered)
            hovered(false);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The star is 90% of the symbol font's ascent and centred in the button, smaller than the
        // sizeHint cell, which leaves room around it for the focus ring.
        const qreal side = QFontMetrics(symbolFont()).ascent() * 0.9;
        const QRectF box(QPointF(0, 0), QSizeF(side, side));
        const QPainterPath path = starPath(box.translated(rect().center() - box.center()));
        if (m_filled) {
            painter.fillPath(path, Palette::highlightYellow(Palette::appearanceOf(this)));
        } else {
            QColor secondary = palette().color(QPalette::WindowText);
            secondary.setAlphaF(0.5);
            painter.strokePath(path, QPen(secondary, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
        if (hasFocus()) {
            QColor focus = palette().color(QPalette::Highlight);
            painter.setPen(QPen(focus, 1.5));
            // Inset by one pixel so the 1.5-pixel ring stays inside the widget's own area.
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }

private:
    QFont symbolFont() const
    {
        QFont symbol = font();
        symbol.setPointSizeF(28 * 0.75); // the symbols' size, in the desktop's points
        return symbol;
    }

    int m_number;
    bool m_filled = false;
};

// The thank-you page's red heart; decoration only.
class HeartView : public QWidget
{
public:
    explicit HeartView(QWidget *parent) : QWidget(parent) { setFixedSize(44, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(heartPath(QRectF(rect()).adjusted(2, 2, -2, -2)), Palette::brandRed());
    }
};

} // namespace RateViewParts

using RateViewParts::StarButton;

namespace {

// Scales the inherited point size (1.3 for titles, 0.92 for captions) and turns on word wrap, so
// long text breaks within the view's fixed 420-pixel width.
QLabel *makeLabel(const QString &text, QWidget *parent, qreal scale, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// Makes the label's text 65% opaque by editing WindowText in the widget's own palette.
void useSecondaryColour(QWidget *widget)
{
    QPalette palette = widget->palette();
    QColor secondary = palette.color(QPalette::WindowText);
    secondary.setAlphaF(0.65);
    palette.setColor(QPalette::WindowText, secondary);
    widget->setPalette(palette);
}

} // namespace

RateView::RateView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_pages(new QStackedWidget(this))
    , m_comment(new QPlainTextEdit(this))
    , m_errorLabel(nullptr)
    , m_cancel(new QPushButton(tr("Cancel"), this))
    , m_send(new PrimaryButton(tr("Send Rating"), this))
    , m_done(new QPushButton(tr("Done"), this))
{
    setObjectName(QStringLiteral("rateView"));
    // These installation values are captured once here; setSending can replace the whole struct
    // afterwards.
    m_sending.endpoint = AppEnvironment::ratingEndpoint();
    m_sending.version = AppEnvironment::shortVersion();
    m_sending.build = AppEnvironment::buildNumber();
    m_sending.operatingSystem = AppInfo::operatingSystemLine();
    setFixedWidth(420);

    // The form.
    auto *form = new QWidget(m_pages);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(16);
    QLabel *title = makeLabel(tr("How do you like Tacklet?"), form, 1.3, true);
    title->setAlignment(Qt::AlignCenter);
    formLayout->addWidget(title);

    auto *starRow = new QHBoxLayout;
    starRow->setSpacing(6);
    starRow->addStretch();
    for (int number = 1; number <= 5; ++number) {
        auto *star = new StarButton(number, form);
        // Each star reports hover and clicks with its own number, 1 to 5, captured by value.
        star->hovered = [this, number](bool entering) { setHover(number, entering); };
        connect(star, &QAbstractButton::clicked, this, [this, number] { setStars(number); });
        m_starButtons.append(star);
        starRow->addWidget(star);
    }
    starRow->addStretch();
    formLayout->addLayout(starRow);

    auto *commentBox = new QVBoxLayout;
    commentBox->setSpacing(6);
    QLabel *caption = makeLabel(tr("Anything you'd like to tell us? (optional)"), form, 0.92);
    useSecondaryColour(caption);
    commentBox->addWidget(caption);
    // The editor was created with the view as parent; moving it onto the form page makes it show
    // and hide with that page.
    m_comment->setParent(form);
    m_comment->setObjectName(QStringLiteral("rateView.comment"));
    m_comment->setAccessibleName(tr("Comment"));
    m_comment->setFixedHeight(90);
    // Tab moves focus out of the comment box instead of typing a tab character.
    m_comment->setTabChangesFocus(true);
    m_comment->document()->setDocumentMargin(6);
    m_comment->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); border-radius: 8px; "
                                            "background: transparent; }"));
    commentBox->addWidget(m_comment);
    formLayout->addLayout(commentBox);

    // Starts empty; refresh keeps it hidden while m_error is empty.
    m_errorLabel = makeLabel(QString(), form, 0.92);
    m_errorLabel->setObjectName(QStringLiteral("rateView.error"));
    QPalette warning = m_errorLabel->palette();
    warning.setColor(QPalette::WindowText, Palette::warningOrange(Palette::appearanceOf(this)));
    m_errorLabel->setPalette(warning);
    formLayout->addWidget(m_errorLabel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel->setParent(form);
    m_cancel->setObjectName(QStringLiteral("rateView.cancel"));
    m_cancel->setAccessibleName(m_cancel->text());
    // Without auto-default a focused button does not take Return for itself, so the key reaches
    // keyPressEvent, which decides what Return does.
    m_cancel->setAutoDefault(false);
    m_send->setParent(form);
    m_send->setObjectName(QStringLiteral("rateView.send"));
    m_send->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    formLayout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &RateView::dismissRequested);
    connect(m_send, &QPushButton::clicked, this, &RateView::sendRating);

    // The thank-you page.
    auto *thanks = new QWidget(m_pages);
    thanks->setObjectName(QStringLiteral("rateView.thanks"));
    auto *thanksLayout = new QVBoxLayout(thanks);
    thanksLayout->setContentsMargins(0, 0, 0, 0);
    thanksLayout->setSpacing(16);
    thanksLayout->addStretch();
    thanksLayout->addWidget(new RateViewParts::HeartView(thanks), 0, Qt::AlignHCenter);
    QLabel *thanksTitle = makeLabel(tr("Thank you!"), thanks, 1.3, true);
    thanksTitle->setAlignment(Qt::AlignCenter);
    thanksLayout->addWidget(thanksTitle);
    QLabel *thanksText = makeLabel(tr("Your rating helps us make Tacklet better."), thanks, 1.0);
    thanksText->setAlignment(Qt::AlignCenter);
    useSecondaryColour(thanksText);
    thanksLayout->addWidget(thanksText);
    m_done->setParent(thanks);
    m_done->setObjectName(QStringLiteral("rateView.done"));
    m_done->setAccessibleName(m_done->text());
    m_done->setAutoDefault(false);
    thanksLayout->addWidget(m_done, 0, Qt::AlignHCenter);
    thanksLayout->addStretch();
    connect(m_done, &QPushButton::clicked, this, &RateView::dismissRequested);

    // The form must be page 0 and the thank-you page page 1, since refresh picks the page by those
    // indexes.
    m_pages->addWidget(form);
    m_pages->addWidget(thanks);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(m_pages);
    // Brings the widgets in line with the initial fields: no stars lit, Send disabled, error
    // hidden, form page showing.
    refresh();
}

void RateView::reset()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Bumping the generation makes any reply still in flight for the earlier form be ignored here;
    // the Sender keeps running and still logs the result and records the rated version.
    ++m_generation;
    m_stars = 0;
    m_hover = 0;
    m_busy = false;
    m_sent = false;
    m_error.clear();
    m_comment->clear();
    refresh();
}

void RateView::setStars(int stars)
{
    m_stars = stars;
    refresh();
}

// Leaving clears the hover only if it is still this star, so a leave that arrives after the next
// star's enter does not wipe it: enter 3, enter 4, leave 3 leaves the hover at 4.
void RateView::setHover(int star, bool entering)
{
    if (entering)
        m_hover = star;
    else if (m_hover == star)
        m_hover = 0;
    refresh();
}

void RateView::sendRating()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Return can call this even when Send is disabled, so the same conditions are checked here: no
    // stars chosen, a request already out, or the rating already taken.
    if (m_stars == 0 || m_busy || m_sent)
        return;
    m_busy = true;
    m_error.clear();
    refresh();
    const QByteArray body = Rating::requestBody(m_stars, m_comment->toPlainText(), m_sending.version, m_sending.build,
                                                m_sending.operatingSystem);
    // A network manager set through setSending wins; otherwise the process-wide one is used.
    QNetworkAccessManager &network = m_sending.network ? *m_sending.network : Rating::sharedNetwork();
    Rating::Sender *sender =
        Rating::Sender::send(network, m_sending.endpoint, body, &m_model.prefs(), m_sending.version, m_sending.timeout);
    // Captured at send time so the reply handler can tell whether reset() has run since.
    const int generation = m_generation;
    connect(sender, &Rating::Sender::finished, this, [this, generation](bool sent) {
        if (generation != m_generation)
            return;
        m_busy = false;
        // On failure m_sent stays false, so the form page stays up with its stars and comment for
        // another try.
        m_sent = sent;
        if (!sent)
            m_error = tr("Couldn't send your rating. Check the internet connection and try again.");
        refresh();
    });
}

void RateView::refresh()
{
    // The brighter of choice and hover wins: with 2 chosen and the pointer on 4, four stars are
    // filled; hovering 1 with 3 chosen still shows 3. Only the chosen star is checked.
    const int lit = std::max(m_stars, m_hover);
    for (StarButton *star : m_starButtons) {
        star->setFilled(star->number() <= lit);
        star->setChecked(star->number() == m_stars);
    }
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_send->setText(m_busy ? tr("Sending…") : tr("Send Rating"));
    m_send->setAccessibleName(m_send->text());
    m_send->setEnabled(m_stars > 0 && !m_busy);
    const int page = m_sent ? 1 : 0;
    // The page is switched only when it changes, so focus moves to Done once, when the thank-you
    // page first appears, not on every refresh.
    if (m_pages->currentIndex() != page) {
        m_pages->setCurrentIndex(page);
        if (m_sent)
            m_done->setFocus();
    }
}

// Counts what the stars were last told to draw, which is the state as of the latest refresh.
int RateView::filledStars() const
{
    return int(std::count_if(m_starButtons.begin(), m_starButtons.end(),
                             [](const StarButton *star) { return star->isFilled(); }));
}

// Return sends from the form and closes from the thank-you page; Escape always asks to close.
// Return typed in the comment box is taken by the editor as a line break, so it only arrives here
// from elsewhere in the view.
void RateView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_sent)
            Q_EMIT dismissRequested();
        else
            sendRating();
        event->accept();
        return;
    case Qt::Key_Escape:
        Q_EMIT dismissRequested();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void RateView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A new showing is a new form; a window coming back from being minimised
    // keeps what the user typed.
    if (!event->spontaneous())
        reset();
    // Keyboard users start on the stars; on the thank-you page the focus is left where it is.
    if (!m_sent && !m_starButtons.isEmpty())
        m_starButtons.first()->setFocus();
}
