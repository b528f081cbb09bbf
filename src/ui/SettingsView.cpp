/*
 * Builds the settings page as a scrollable column of five grouped boxes, each made by section()
 * from a list of row widgets. Most toggles are bound both ways. The toggle's signal writes to the
 * preferences or updater object, and that object's change signal sets the toggle back under a
 * QSignalBlocker, so an outside change shows without being written again. The launch-at-login
 * toggle instead applies the change to the login item and then shows the state it reports. The
 * static text helpers build captions from the capture shortcut and the session type.
 */
#include "SettingsView.h"

#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "KeyboardShortcuts/Recorder.h"
#include "app/AppModel.h"
#include "app/PreferencesStorage.h"
#include "install/LoginItem.h"
#include "install/Updater.h"
#include "menubar/StatusMenuRows.h"
#include "platform/DesktopPortal.h"
#include "platform/MainThread.h"
#include "platform/PortalGlobalHotKeys.h"
#include "ui/PermissionRows.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    // Captions are 85% of the label's font size, so a 10-point font becomes 8.5.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    // The PlaceholderText role gives captions the palette's dimmer text colour.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QCheckBox *toggle(const QString &title, const QString &identifier, QWidget *parent)
{
    auto *box = new QCheckBox(title, parent);
    box->setObjectName(identifier);
    box->setAccessibleName(title);
    return box;
}

QPushButton *largeButton(const QString &title, const QString &identifier, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(identifier);
    button->setAccessibleName(title);
    button->setMinimumHeight(32);
    return button;
}

// One group of the form: an optional header above a rounded box of rows.
QWidget *section(const QString &header, const QString &identifier, const QList<QWidget *> &rows, QWidget *parent)
{
    auto *container = new QWidget(parent);
    container->setObjectName(identifier);
    auto *outer = new QVBoxLayout(container);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    // An empty header adds no title label, so the box starts at the top of the group.
    if (!header.isEmpty()) {
        auto *title = new QLabel(header, container);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        title->setAccessibleName(header);
        outer->addWidget(title);
    }
    auto *box = new QFrame(container);
    box->setFrameShape(QFrame::StyledPanel);
    // Auto-fill with the Base role paints the box in the palette's base colour behind its rows.
    box->setAutoFillBackground(true);
    box->setBackgroundRole(QPalette::Base);
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(12, 10, 12, 10);
    inner->setSpacing(8);
    for (QWidget *row : rows) {
        // Rows may be created with another parent; reparenting here moves their ownership to the
        // box.
        row->setParent(box);
        inner->addWidget(row);
    }
    outer->addWidget(box);
    return container;
}

QWidget *row(const QList<QWidget *> &leading, QWidget *trailing)
{
    // Created without a parent; it gets one when section() reparents it into a box.
    auto *widget = new QWidget;
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *item : leading) {
        item->setParent(widget);
        layout->addWidget(item, 0, Qt::AlignVCenter);
    }
    // The stretch between pushes the trailing widget to the right edge.
    layout->addStretch(1);
    trailing->setParent(widget);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return widget;
}

} // namespace

SettingsView::SettingsView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    TACKLET_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("settingsView"));
    // With widgetResizable set, the form takes the scroll area's width and scrolls only when it is
    // taller than the area.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *form = new QWidget(scroll);
    form->setObjectName(QStringLiteral("settings.form"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    // Sections are built in display order, and each build function also fills the member pointers
    // it uses later.
    column->addWidget(buildLaunchSection());
    column->addWidget(buildCapturingSection());
    column->addWidget(buildPermissionsSection());
    column->addWidget(buildPrivacySection());
    column->addWidget(buildUpdatesSection());
    // The final stretch keeps the groups packed at the top when the window is taller than the
    // form.
    column->addStretch(1);
    scroll->setWidget(form);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

QString SettingsView::captureHelpText()
{
    const KeyboardShortcuts::Name &name = KeyboardShortcuts::Name::captureScreen();
    // The default shortcut's native text, or an empty string when there is no default.
    const QString example = name.defaultShortcut ? name.defaultShortcut->nativeText() : QString();
    return QStringLiteral("Press it anywhere, then drag over the part of the screen you want. For example ") + example +
           u'.';
}

QString SettingsView::compositorBindingText()
{
    const KeyboardShortcuts::Name &name = KeyboardShortcuts::Name::captureScreen();
    const std::optional<KeyboardShortcuts::Shortcut> shortcut = KeyboardShortcuts::getShortcut(name);
    // The user's current shortcut is preferred, then the default, then an empty string.
    const QString keys =
        shortcut ? shortcut->nativeText() : (name.defaultShortcut ? name.defaultShortcut->nativeText() : QString());
    return QStringLiteral("Your desktop only passes this shortcut to Tacklet while one of its windows is in front. "
                          "To capture from anywhere, bind ") +
           keys +
           QStringLiteral(" to the command \"tacklet --capture\" in your desktop's settings (on sway: "
                          "bindsym ") +
           keys + QStringLiteral(" exec tacklet --capture).");
}

// True only in a Wayland session whose shared hot-key object is not a PortalGlobalHotKeys; the
// capturing section then adds the binding instructions.
bool SettingsView::needsCompositorBinding()
{
    // In a Wayland session an X11 key grab only sees keys typed into
    // Tacklet's own windows; the portal's global shortcuts see them all.
    return DesktopPortal::isWaylandSession() && !dynamic_cast<PortalGlobalHotKeys *>(&GlobalHotKeys::shared());
}

QString SettingsView::privacyText()
{
    return QStringLiteral("Your captures stay on your computer and in your synced folder, and are never sent to "
                          "us. Usage stats are counts only (the app opened, a capture was made and its rough "
                          "size), never the picture, window titles, app names or your email.");
}

QWidget *SettingsView::buildLaunchSection()
{
    // Kept as a member so the slot can set the box to the real result.
    m_launchAtLogin =
        toggle(QStringLiteral("Launch Tacklet at startup"), QStringLiteral("settings.launchAtLogin"), this);
    // Read once here; afterwards only the toggle's own procedure changes it.
    m_launchAtLogin->setChecked(LoginItem::mainApp().status() == LoginItem::Status::Enabled);
    // Connected after the initial setChecked, so setting the starting value does not run the
    // login-item change.
    connect(m_launchAtLogin, &QCheckBox::toggled, this, &SettingsView::launchAtLoginToggled);
    // An empty header, so this group shows only its box.
    return section({}, QStringLiteral("settings.launch"), {m_launchAtLogin}, this);
}

void SettingsView::launchAtLoginToggled(bool on)
{
    TACKLET_ASSERT_MAIN_THREAD();
    LoginItem item = LoginItem::mainApp();
    // The returned state, not the requested one, decides what the box shows.
    const bool enabled = applyLaunchAtLogin(item, on);
    // The toggle shows what really happened.
    const QSignalBlocker blocker(m_launchAtLogin);
    // Blocked so that correcting the box does not emit toggled and call this slot again.
    m_launchAtLogin->setChecked(enabled);
}

QWidget *SettingsView::buildCapturingSection()
{
    m_recorder = new KeyboardShortcuts::Recorder(QStringLiteral("Capture shortcut"),
                                                 KeyboardShortcuts::Name::captureScreen(), {}, this);
    m_recorder->setObjectName(QStringLiteral("settings.captureShortcut"));
    QLabel *help = captionLabel(captureHelpText(), this);
    help->setObjectName(QStringLiteral("settings.captureHelp"));
    m_pinsRecorder = new KeyboardShortcuts::Recorder(QStringLiteral("Hide or show all pins"),
                                                     KeyboardShortcuts::Name::toggleAllPins(), {}, this);
    m_pinsRecorder->setObjectName(QStringLiteral("settings.toggleAllPinsShortcut"));
    // Both shortcuts are also tray rows; one combination for both would
    // capture and hide the pins on the same press.
    m_recorder->field()->refuseShortcutOf(KeyboardShortcuts::Name::toggleAllPins(), QStringLiteral("Hide All Pins"));
    m_pinsRecorder->field()->refuseShortcutOf(KeyboardShortcuts::Name::captureScreen(), QStringLiteral("Capture"));

    m_shutterSound = toggle(QStringLiteral("Shutter sound"), QStringLiteral("settings.shutterSound"), this);
    PreferencesStorage &prefs = m_model.prefs();
    m_shutterSound->setChecked(prefs.shutterSoundEnabled());
    // The toggle writes straight to the preferences.
    connect(m_shutterSound, &QCheckBox::toggled, &prefs, &PreferencesStorage::setShutterSoundEnabled);
    // The toggle is the context object, so the connection ends if the toggle is destroyed. The
    // blocker stops the echo from writing back.
    connect(&prefs, &PreferencesStorage::shutterSoundEnabledChanged, m_shutterSound, [this](bool on) {
        const QSignalBlocker blocker(m_shutterSound);
        m_shutterSound->setChecked(on);
    });
    QList<QWidget *> rows{m_recorder, help};
    // The binding instructions appear only when needsCompositorBinding holds, placed right after
    // the capture help.
    if (needsCompositorBinding()) {
        QLabel *binding = captionLabel(compositorBindingText(), this);
        binding->setObjectName(QStringLiteral("settings.compositorBinding"));
        rows << binding;
    }
    // The pins recorder and the shutter toggle always come last.
    rows << m_pinsRecorder << m_shutterSound;
    return section(QStringLiteral("Capturing"), QStringLiteral("settings.capturing"), rows, this);
}

QWidget *SettingsView::buildPermissionsSection()
{
    // section() reparents the permission rows widget into the box.
    return section(QStringLiteral("Permissions"), QStringLiteral("settings.permissions"),
                   {new PermissionRows(m_model, this)}, this);
}

QWidget *SettingsView::buildPrivacySection()
{
    m_shareUsageStats =
        toggle(QStringLiteral("Share anonymous usage stats"), QStringLiteral("settings.shareUsageStats"), this);
    const QString help = QStringLiteral("Counts only: the app opened, a capture was pinned and its rough size. "
                                        "Never the picture, window titles, app names or your email.");
    // The same help serves as both the tooltip and the accessible description.
    m_shareUsageStats->setToolTip(help);
    m_shareUsageStats->setAccessibleDescription(help);
    PreferencesStorage &prefs = m_model.prefs();
    m_shareUsageStats->setChecked(prefs.shareUsageStats());
    // The same two-way binding as the shutter sound: the toggle writes, and the change signal sets
    // it back under a blocker.
    connect(m_shareUsageStats, &QCheckBox::toggled, &prefs, &PreferencesStorage::setShareUsageStats);
    connect(&prefs, &PreferencesStorage::shareUsageStatsChanged, m_shareUsageStats, [this](bool on) {
        const QSignalBlocker blocker(m_shareUsageStats);
        m_shareUsageStats->setChecked(on);
    });
    QLabel *text = captionLabel(privacyText(), this);
    text->setObjectName(QStringLiteral("settings.privacyText"));
    return section(QStringLiteral("Privacy"), QStringLiteral("settings.privacy"), {m_shareUsageStats, text}, this);
}

QWidget *SettingsView::buildUpdatesSection()
{
    m_automaticUpdates = toggle(QStringLiteral("Check for updates automatically"),
                                QStringLiteral("settings.automaticallyChecksForUpdates"), this);
    Updater &updater = m_model.updater();
    m_automaticUpdates->setChecked(updater.automaticallyChecksForUpdates());
    // The toggle writes the setting to the updater, and the updater's change signal below sets the
    // toggle back under a blocker.
    connect(m_automaticUpdates, &QCheckBox::toggled, &updater, &Updater::setAutomaticallyChecksForUpdates);
    connect(&updater, &Updater::automaticallyChecksForUpdatesChanged, m_automaticUpdates, [this](bool on) {
        const QSignalBlocker blocker(m_automaticUpdates);
        m_automaticUpdates->setChecked(on);
    });

    m_lastChecked = captionLabel({}, this);
    m_lastChecked->setObjectName(QStringLiteral("settings.lastChecked"));
    m_lastChecked->setWordWrap(false);
    m_checkNow = largeButton(QStringLiteral("Check Now"), QStringLiteral("settings.checkNow"), this);
    // The button calls checkForUpdates directly; the label changes only when the updater reports a
    // new check date.
    connect(m_checkNow, &QPushButton::clicked, &updater, &Updater::checkForUpdates);
    connect(&updater, &Updater::lastUpdateCheckDateChanged, this, &SettingsView::refreshLastChecked);
    // The first fill, which hides the label until a check has been recorded.
    refreshLastChecked();

    auto *enjoying = new QLabel(QStringLiteral("Enjoying Tacklet? Tell us what you think."), this);
    QPushButton *rate = largeButton(QStringLiteral("Rate This App"), QStringLiteral("settings.rateThisApp"), this);
    // The rating request goes through the model rather than opening anything here.
    connect(rate, &QPushButton::clicked, this, [this] { m_model.setShowRating(true); });

    // row() makes parentless widgets, which section() then adopts into the box.
    return section(QStringLiteral("Updates"), QStringLiteral("settings.updates"),
                   {m_automaticUpdates, row({m_lastChecked}, m_checkNow), row({enjoying}, rate)}, this);
}

void SettingsView::refreshLastChecked()
{
    const QDateTime date = m_model.updater().lastUpdateCheckDate();
    // The label is hidden while the date is invalid, and its old text is left as it was.
    m_lastChecked->setVisible(date.isValid());
    if (date.isValid())
        m_lastChecked->setText(QStringLiteral("Last checked ") +
                               StatusMenu::relativeDateText(date, QDateTime::currentDateTimeUtc()));
}

void SettingsView::showEvent(QShowEvent *event)
{
    // Refreshed on every show, because the relative text can go stale while the page is hidden,
    // with no date-change signal to update it.
    refreshLastChecked();
    QWidget::showEvent(event);
}
