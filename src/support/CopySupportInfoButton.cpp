/*
 * A push button that copies the support report through AppInfo::copySupportInfo, then shows
 * "Copied" until a scheduled action turns it back. The scheduler is a replaceable function; by
 * default it is a single-shot Qt timer tied to the button, so the action is dropped if the button
 * is destroyed first.
 */
#include "CopySupportInfoButton.h"

#include "platform/MainThread.h"
#include "support/AppInfo.h"

#include <QPointer>
#include <QTimer>

CopySupportInfoButton::CopySupportInfoButton(AppModel &model, QWidget *parent)
    : QPushButton(title(false), parent)
    , m_model(model)
    , m_scheduler([](std::chrono::milliseconds delay, QObject *context, std::function<void()> action) {
        QTimer::singleShot(delay, context, std::move(action));
    })
{
    setObjectName(QStringLiteral("copySupportInfo"));
    setAccessibleName(title(false));
    setMinimumHeight(30);
    // Keep the width of the longer title so that "Copied" does not shift the row.
    setMinimumWidth(sizeHint().width() + 16);
    connect(this, &QPushButton::clicked, this, &CopySupportInfoButton::copy);
}

QString CopySupportInfoButton::title(bool copied)
{
    return copied ? QStringLiteral("Copied") : QStringLiteral("Copy Support Info");
}

void CopySupportInfoButton::copy()
{
    TACKLET_ASSERT_MAIN_THREAD();
    AppInfo::copySupportInfo(m_model);
    setCopied(true);
    // The guarded pointer lets the delayed action find the button gone and do nothing, since a
    // replacement scheduler need not honour the context object.
    QPointer<CopySupportInfoButton> self = this;
    m_scheduler(copiedDuration, this, [self] {
        if (self)
            self->setCopied(false);
    });
}

void CopySupportInfoButton::setCopied(bool copied)
{
    // Skipping unchanged states keeps copiedChanged from firing again when a second click lands
    // while "Copied" is already showing.
    if (copied == m_copied)
        return;
    m_copied = copied;
    setText(title(copied));
    setAccessibleName(title(copied));
    Q_EMIT copiedChanged(copied);
}
