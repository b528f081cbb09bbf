#pragma once

#include <QPushButton>
#include <chrono>
#include <functional>

class AppModel;

// "Copy Support Info": copies the support report and recent activity, then
// reads "Copied" for two seconds. Each copy starts its own two-second wait and
// the first wait to end clears "Copied".
class CopySupportInfoButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool copied READ isCopied NOTIFY copiedChanged)

public:
    static constexpr std::chrono::milliseconds copiedDuration{2000};

    // Runs action once after the delay, unless context is gone by then.
    using Scheduler =
        std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()> action)>;

    explicit CopySupportInfoButton(AppModel &model, QWidget *parent = nullptr);

    bool isCopied() const { return m_copied; }
    // Replaces the timer that ends "Copied" (tests drive their own clock).
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

    static QString title(bool copied);

Q_SIGNALS:
    void copiedChanged(bool copied);

private:
    void copy();
    void setCopied(bool copied);

    AppModel &m_model;
    Scheduler m_scheduler;
    bool m_copied = false;
};
