/*
 * Builds the scrollable Support page: a "How to use" section of help rows, the setup check, a Help
 * section with Contact Support and Copy Support Info, and the version. The help-row title labels
 * are kept in m_helpTitles, so when the capture shortcut changes, refreshHelpRows can rewrite the
 * text that names the keys without rebuilding the page. Contact Support opens AppInfo::supportURL
 * for the model in the default browser.
 */
#include "SupportView.h"

#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "app/AppEnvironment.h"
#include "support/AppInfo.h"
#include "support/CopySupportInfoButton.h"
#include "ui/GroupedSection.h"
#include "ui/GuideSymbols.h"
#include "ui/PermissionRows.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The shortcut's key text as the platform writes it, or nothing when it is unset, so helpRows can
// fall back to its own wording.
std::optional<QString> captureShortcutText()
{
    if (const std::optional<KeyboardShortcuts::Shortcut> shortcut =
            KeyboardShortcuts::getShortcut(KeyboardShortcuts::Name::captureScreen()))
        return shortcut->nativeText();
    return std::nullopt;
}

// A symbol in the accent colour beside a title and a detail; read by
// accessibility as one element.
QWidget *makeHelpRow(const SupportView::HelpRow &row, QLabel **titleOut, QWidget *parent)
{
    // Hands the title label back through titleOut so the caller can retitle the row later; the
    // accessible name "title. detail" is set on the row widget, which is the title's parent.
    auto *widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("helpRow"));
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    // The symbol takes the palette's Highlight colour as it is when the row is built.
    auto *symbol = new SymbolView(row.symbol, widget->palette().color(QPalette::Highlight), 22, widget);
    layout->addWidget(symbol, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(row.title, widget);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    auto *detail = new QLabel(row.detail, widget);
    detail->setWordWrap(true);
    TextStyle::makeSecondary(detail);
    texts->addWidget(title);
    texts->addWidget(detail);
    // The stretch gives the text column the rest of the width, so the detail wraps instead of
    // widening the row.
    layout->addLayout(texts, 1);

    widget->setAccessibleName(row.title + QStringLiteral(". ") + row.detail);
    *titleOut = title;
    return widget;
}

} // namespace

// Five rows in a fixed order; refreshHelpRows matches them to labels by index, so both must keep
// that order. Only the first title uses the keys: with no shortcut set it reads "Press the capture
// shortcut and drag".
QList<SupportView::HelpRow> SupportView::helpRows(const std::optional<QString> &shortcut)
{
    const QString keys = shortcut.value_or(QStringLiteral("the capture shortcut"));
    return {
        {QStringLiteral("viewfinder"), QStringLiteral("Press ") + keys + QStringLiteral(" and drag"),
         QStringLiteral("Drag over the part of the screen you want. Press Esc to cancel.")},
        {QStringLiteral("pin"), QStringLiteral("It stays in sight"),
         QStringLiteral("The capture floats above every window. Drag it anywhere, and drag its edges to resize it.")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("It's already copied"),
         QStringLiteral("Every capture goes on the clipboard. Press Ctrl+V to paste it into a message or a document.")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("Find it again"),
         QStringLiteral("Captures are kept in Captures (and in your synced folder, on all your computers). Click one "
                        "to pin it again.")},
        {QStringLiteral("pin.circle"), QStringLiteral("Click the red pin"),
         QStringLiteral("A small menu opens: copy the capture, save it as a file, or close it. Drag the red pin to "
                        "move the capture.")},
    };
}

// Removes every occurrence of "Version ", so "Version 2.0" becomes "2.0".
QString SupportView::versionValue(const QString &versionLine)
{
    QString value = versionLine;
    return value.remove(QStringLiteral("Version "));
}

QString SupportView::helpFooter(const QString &siteHost)
{
    return QStringLiteral("Contact Support opens the form on ") + siteHost +
           QStringLiteral(" with your version and computer setup filled in, so we can help faster. Copy Support Info "
                          "copies the same, plus recent activity (times and counts only), to paste if we ask for it. "
                          "Neither ever includes your captures, window titles or email address.");
}

SupportView::SupportView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("supportView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("supportPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(18);

    auto *howTo = new GroupedSection(QStringLiteral("How to use"), page);
    // makeHelpRow fills title, and the titles are collected in row order, matching the order of
    // helpRows.
    for (const HelpRow &row : helpRows(captureShortcutText())) {
        QLabel *title = nullptr;
        howTo->addRow(makeHelpRow(row, &title, howTo));
        m_helpTitles << title;
    }
    layout->addWidget(howTo);

    auto *setup = new GroupedSection(QStringLiteral("Setup check"), page);
    setup->addRow(new PermissionRows(m_model, setup));
    layout->addWidget(setup);

    auto *help = new GroupedSection(QStringLiteral("Help"), page);
    auto *buttons = new QWidget(help);
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 4, 0, 4);
    auto *contact = new QPushButton(QStringLiteral("Contact Support…"), buttons);
    contact->setObjectName(QStringLiteral("contactSupport"));
    contact->setAccessibleName(contact->text());
    contact->setMinimumHeight(30);
    contact->setMinimumWidth(contact->sizeHint().width() + 16);
    m_copy = new CopySupportInfoButton(m_model, buttons);
    buttonRow->addWidget(contact);
    buttonRow->addWidget(m_copy);
    buttonRow->addStretch(1);
    help->addRow(buttons);
    // Only the host of the site address goes into the footer text.
    help->setFooter(helpFooter(AppEnvironment::siteUrl().host()));
    layout->addWidget(help);
    // The link is built on each click, so it reflects the settings at that moment.
    connect(contact, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(AppInfo::supportURL(m_model)); });

    auto *versionSection = new GroupedSection(QString(), page);
    auto *versionRow = new QWidget(versionSection);
    auto *versionLayout = new QHBoxLayout(versionRow);
    versionLayout->setContentsMargins(0, 2, 0, 2);
    versionLayout->addWidget(new QLabel(QStringLiteral("Version"), versionRow));
    versionLayout->addStretch(1);
    // Read once when the page is built.
    auto *version = new QLabel(versionValue(AppInfo::versionLine()), versionRow);
    version->setObjectName(QStringLiteral("versionValue"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    version->setCursor(Qt::IBeamCursor);
    TextStyle::makeSecondary(version);
    versionLayout->addWidget(version);
    versionSection->addRow(versionRow);
    layout->addWidget(versionSection);
    layout->addStretch(1);

    scroll->setWidget(page);

    // Only changes to the capture-screen shortcut rebuild the help text; other shortcuts are
    // ignored.
    connect(&KeyboardShortcuts::Notifications::instance(), &KeyboardShortcuts::Notifications::shortcutByNameDidChange,
            this, [this](const KeyboardShortcuts::Name &name) {
                if (name == KeyboardShortcuts::Name::captureScreen())
                    refreshHelpRows();
            });
}

void SupportView::refreshHelpRows()
{
    const QList<HelpRow> rows = helpRows(captureShortcutText());
    // Bounded by both lists. Only the titles and the row's accessible name are rewritten; the
    // detail labels are left as they were built.
    for (qsizetype i = 0; i < rows.size() && i < m_helpTitles.size(); ++i) {
        m_helpTitles[i]->setText(rows[i].title);
        m_helpTitles[i]->parentWidget()->setAccessibleName(rows[i].title + QStringLiteral(". ") + rows[i].detail);
    }
}
