/*
 * Shows the updater's progress and results in a non-modal dialog that redraws itself from the
 * Updater's state. The constructor builds every widget once and wires the buttons to the Updater's
 * dismiss, cancel and installUpdate. stateChanged and releaseNotesChanged call refresh, and
 * downloadProgress calls showProgress. refresh reads the state, the offered release, the notes and
 * the error text from the Updater, then sets headings, visibility and the default button, keeping
 * no state of its own. Every close passes through closeEvent, which may tell the Updater to
 * dismiss, and the dialog then deletes itself.
 */
#include "UpdatesWindow.h"

#include "install/Updater.h"
#include "platform/ApplicationIcon.h"
#include "platform/NetworkPolicy.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The object name gives each button a stable identifier for lookup by name. With autoDefault off,
// a button does not become the default just by taking focus, so only the one refresh marks reacts
// to Return.
QPushButton *makeButton(const QString &title, const char *identifier, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(QLatin1String(identifier));
    button->setAccessibleName(title);
    button->setAutoDefault(false);
    return button;
}

// Release notes come from the network: they may link out, but never pull in
// files or images from this computer or anywhere else.
class NotesBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

protected:
    // Returning an empty variant for every resource, whatever its type or URL, means images, style
    // sheets and documents the notes refer to are never loaded.
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

} // namespace

UpdatesWindow::UpdatesWindow(Updater &updater, QWidget *parent)
    : QDialog(parent)
    , m_updater(updater)
    , m_heading(new QLabel(this))
    , m_message(new QLabel(this))
    , m_notesCaption(new QLabel(tr("Release Notes:"), this))
    , m_notes(new NotesBrowser(this))
    , m_progress(new QProgressBar(this))
    , m_progressText(new QLabel(this))
    , m_later(makeButton(tr("Remind Me Later"), "updates.later", this))
    , m_install(makeButton(QString(), "updates.install", this))
    , m_cancel(makeButton(tr("Cancel"), "updates.cancel", this))
    , m_ok(makeButton(tr("OK"), "updates.ok", this))
{
    setObjectName(QStringLiteral("updates.window"));
    // The dialog deletes itself on close; the Updater holds it through a QPointer, which then
    // reads null instead of dangling.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Tacklet Update"));
    setAccessibleName(windowTitle());
    setWindowIcon(applicationIcon());
    // Non-modal, so the rest of the program stays usable during a check or a download.
    setModal(false);

    auto *icon = new QLabel(this);
    icon->setPixmap(applicationIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);
    icon->setAccessibleName(QString());

    QFont headingFont = m_heading->font();
    headingFont.setBold(true);
    // The heading is 15% larger than the label's default, so 10 pt becomes 11.5 pt.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.15);
    m_heading->setFont(headingFont);
    m_heading->setObjectName(QStringLiteral("updates.heading"));
    m_heading->setWordWrap(true);
    m_message->setObjectName(QStringLiteral("updates.message"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notes->setObjectName(QStringLiteral("updates.notes"));
    m_notes->setAccessibleName(tr("Release Notes"));
    // With openLinks off, the browser never navigates by itself, and a click only reaches the
    // anchorClicked handler below.
    m_notes->setOpenLinks(false);
    m_notes->setMinimumHeight(180);
    // Links in the notes open in the browser, and only web links do.
    connect(m_notes, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        if (NetworkPolicy::isAllowed(url))
            QDesktopServices::openUrl(url);
    });
    m_progress->setObjectName(QStringLiteral("updates.progress"));
    // The bar shows no text because m_progressText carries the sizes.
    m_progress->setTextVisible(false);
    m_progressText->setObjectName(QStringLiteral("updates.progressText"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_later);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    // Added last, the install button sits at the right end of the row.
    buttons->addWidget(m_install);

    auto *text = new QVBoxLayout;
    text->setSpacing(8);
    text->addWidget(m_heading);
    text->addWidget(m_message);
    text->addWidget(m_notesCaption);
    // Stretch factor 1 gives the notes any extra height the dialog gets.
    text->addWidget(m_notes, 1);
    text->addWidget(m_progress);
    text->addWidget(m_progressText);
    text->addStretch();
    text->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(text, 1);
    setMinimumWidth(460);

    connect(m_later, &QPushButton::clicked, &m_updater, &Updater::dismiss);
    connect(m_ok, &QPushButton::clicked, &m_updater, &Updater::dismiss);
    connect(m_cancel, &QPushButton::clicked, &m_updater, &Updater::cancel);
    connect(m_install, &QPushButton::clicked, &m_updater, &Updater::installUpdate);
    connect(&m_updater, &Updater::stateChanged, this, &UpdatesWindow::refresh);
    connect(&m_updater, &Updater::releaseNotesChanged, this, &UpdatesWindow::refresh);
    connect(&m_updater, &Updater::downloadProgress, this, &UpdatesWindow::showProgress);
    // Run once here so the window matches the current state at once, instead of waiting for the
    // next signal.
    refresh();
}

void UpdatesWindow::refresh()
{
    using State = Updater::State;
    const State state = m_updater.state();
    const auto &update = m_updater.availableUpdate();
    // An offer needs both the state and a release. In UpdateAvailable with no release, the window
    // shows only the heading and no buttons.
    const bool offer = state == State::UpdateAvailable && update.has_value();
    QString heading;
    QString message;
    switch (state) {
    // Idle is shown as a check about to begin, with the same heading and, below, an indeterminate
    // bar.
    case State::Idle:
    case State::Checking:
        heading = tr("Checking for updates…");
        break;
    case State::UpToDate:
        heading = tr("You're up to date");
        message = tr("Tacklet %1 is currently the newest version available.").arg(m_updater.runningShortVersion());
        break;
    case State::CheckFailed:
        heading = tr("Couldn't check for updates");
        message = m_updater.errorText();
        break;
    case State::UpdateAvailable:
        heading = tr("A new version of Tacklet is available!");
        if (update) {
            message = m_updater.installsInPlace()
                          ? tr("Tacklet %1 is now available—you have %2. Would you like to install it now?")
                          : tr("Tacklet %1 is now available—you have %2. Would you like to download it?");
            message = message.arg(update->shortVersion, m_updater.runningShortVersion());
        }
        break;
    case State::Downloading:
        heading = tr("Downloading update…");
        break;
    case State::Installing:
        heading = tr("Installing update…");
        break;
    case State::InstallFailed:
        heading = tr("The update couldn't be installed");
        message = m_updater.errorText();
        break;
    case State::Relaunching:
        heading = tr("Relaunching Tacklet…");
        break;
    }
    m_heading->setText(heading);
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());

    m_notesCaption->setVisible(offer);
    m_notes->setVisible(offer);
    if (offer) {
        const QString notes = m_updater.releaseNotes();
        // Empty notes mean "still loading" only when the release names a notes link; with no link
        // there is nothing to fetch, so a fixed text shows instead.
        if (notes.isEmpty())
            m_notes->setPlainText(update->releaseNotesLink.isEmpty() ? tr("No release notes.") : tr("Loading…"));
        else
            m_notes->setHtml(notes);
    }

    // These states have no measurable progress, so the 0..0 range below makes the bar
    // indeterminate. Downloading instead takes its value from the byte counts.
    const bool busy =
        state == State::Idle || state == State::Checking || state == State::Installing || state == State::Relaunching;
    m_progress->setVisible(busy || state == State::Downloading);
    m_progressText->setVisible(state == State::Downloading);
    if (busy)
        m_progress->setRange(0, 0);
    else if (state == State::Downloading)
        showProgress(m_updater.bytesReceived(), m_updater.bytesExpected());

    // The label is set even while the button is hidden, so it is already right when an offer
    // appears.
    m_install->setText(m_updater.installsInPlace() ? tr("Install and Relaunch") : tr("Download"));
    m_install->setAccessibleName(m_install->text());
    m_install->setVisible(offer);
    m_later->setVisible(offer);
    m_cancel->setVisible(state == State::Checking || state == State::Downloading);
    m_ok->setVisible(state == State::UpToDate || state == State::CheckFailed || state == State::InstallFailed);

    // Return picks the button that moves on.
    QPushButton *primary = offer ? m_install : m_ok->isVisible() ? m_ok : nullptr;
    // Every button is reset, so no default lingers from an earlier state. With no primary, as
    // while Checking, no button is default.
    for (QPushButton *button : {m_later, m_install, m_cancel, m_ok})
        button->setDefault(button == primary);
    if (primary)
        primary->setFocus();
    // Resizes the dialog to fit whichever widgets are visible now, so it shrinks when the notes
    // hide.
    adjustSize();
}

void UpdatesWindow::showProgress(qint64 received, qint64 expected)
{
    // The Updater reports -1 while the size is unknown; that value and zero both give an
    // indeterminate bar.
    if (expected > 0) {
        // Per mille keeps the range in int for downloads of any size.
        m_progress->setRange(0, 1000);
        // For 3,000,000 of 12,000,000 bytes, 3,000,000 × 1000 / 12,000,000 = 250, a quarter of the
        // bar. The min caps the value at 1000 if more arrives than was announced.
        m_progress->setValue(int(std::min<qint64>(1000, received * 1000 / expected)));
    } else {
        m_progress->setRange(0, 0);
    }
    m_progressText->setText(progressText(received, expected));
}

QString UpdatesWindow::progressText(qint64 received, qint64 expected)
{
    const QLocale locale;
    // SI units with one decimal, so 1,500,000 bytes reads as 1.5 MB.
    const QString done = locale.formattedDataSize(received, 1, QLocale::DataSizeSIFormat);
    // Without a known total, only the received amount is shown.
    if (expected <= 0)
        return done;
    return tr("%1 of %2").arg(done, locale.formattedDataSize(expected, 1, QLocale::DataSizeSIFormat));
}

void UpdatesWindow::closeEvent(QCloseEvent *event)
{
    // The user can't close the window while the new copy is being put in
    // place; the program quitting (for the relaunch, say) always closes it.
    const Updater::State state = m_updater.state();
    if (event->spontaneous() && (state == Updater::State::Installing || state == Updater::State::Relaunching)) {
        event->ignore();
        return;
    }
    event->accept();
    // Closing while Idle sends nothing. In any other state the Updater is told, and an offered
    // update stays for the next check.
    if (state != Updater::State::Idle)
        m_updater.dismiss();
}

void UpdatesWindow::reject()
{
    // Escape comes through here and is routed through close(), so closing always reaches
    // closeEvent and the Updater hears of it.
    close();
}
