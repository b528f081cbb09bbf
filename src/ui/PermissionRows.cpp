/*
 * One horizontal row for the screen-reading permission: a symbol with the title, a wrapping
 * caption-style detail, and an Allow… button. refresh rewrites all three from the model's flag and
 * the current appearance. It runs at construction, whenever the model signals that the flag
 * changed, and on palette changes, so both the text and the colours follow.
 */
#include "PermissionRows.h"

#include "app/AppModel.h"
#include "app/PreferencesStorage.h"
#include "capture/ScreenCaptureService.h"
#include "ui/GroupedSection.h"
#include "ui/GuideSymbols.h"
#include "ui/Palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

PermissionRows::PermissionRows(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_state(new SymbolLabel(QString(), title(), this))
    , m_detail(new QLabel(this))
    , m_allow(new QPushButton(QStringLiteral("Allow…"), this))
{
    setObjectName(QStringLiteral("permissionRows"));
    m_state->setObjectName(QStringLiteral("permissionState"));
    m_detail->setObjectName(QStringLiteral("permissionDetail"));
    m_detail->setWordWrap(true);
    TextStyle::makeCaption(m_detail);
    TextStyle::makeSecondary(m_detail);
    m_allow->setObjectName(QStringLiteral("permissionAllow"));
    // The button's accessible name is its visible label, "Allow…".
    m_allow->setAccessibleName(m_allow->text());
    m_allow->setMinimumHeight(30);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    layout->addWidget(m_state, 0, Qt::AlignVCenter);
    layout->addWidget(m_detail, 1, Qt::AlignVCenter);
    layout->addWidget(m_allow, 0, Qt::AlignVCenter);

    connect(m_allow, &QPushButton::clicked, this, [this] {
        // Only sends the request; the row changes once the model emits
        // screenRecordingAllowedChanged.
        ScreenCaptureService::requestScreenRecordingAccess(m_model.prefs().defaults(), m_model.permission());
    });
    connect(&m_model, &AppModel::screenRecordingAllowedChanged, this, &PermissionRows::refresh);
    refresh();
}

QString PermissionRows::detail(bool allowed)
{
    return allowed ? QStringLiteral("Captures the part of the screen you pick, only when you ask.") : offDetail();
}

QString PermissionRows::offDetail()
{
    // X11 lets any client read the screen; when Tacklet cannot, the session
    // is one that keeps other apps' windows private (Wayland), unless the
    // desktop portal reads it and only its grant is missing.
    if (ScreenCaptureService::readsThroughDesktopPortal())
        return QStringLiteral("Tacklet can't capture your screen until you turn it on.");
    return QStringLiteral("Log in with an X11 session to capture other apps.");
}

void PermissionRows::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The symbol colour comes from appearanceOf(this), so a palette change must recompute it.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void PermissionRows::refresh()
{
    const bool allowed = m_model.screenRecordingAllowed();
    const Palette::Appearance appearance = Palette::appearanceOf(this);
    // Allowed shows a filled green checkmark; off shows an orange cross, with "On" or "Off" as its
    // accessible description.
    m_state->setSymbol(allowed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle"));
    m_state->setColor(allowed ? Palette::successGreen(appearance) : Palette::warningOrange(appearance));
    m_state->setAccessibleName(title());
    m_state->setAccessibleDescription(allowed ? QStringLiteral("On") : QStringLiteral("Off"));
    m_detail->setText(detail(allowed));
    // The Allow… button shows only while access is off.
    m_allow->setVisible(!allowed);
}
