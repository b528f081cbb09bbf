#pragma once

#include "KeyboardShortcuts/Name.h"
#include "KeyboardShortcuts/RecorderRules.h"
#include "KeyboardShortcuts/Shortcut.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QLabel;

namespace KeyboardShortcuts {

// The field in which the user records the key combination of a named
// shortcut. It shows the current combination ("Ctrl+Shift+2") with a clear
// button; focusing it starts recording: the next combination pressed anywhere
// in the application goes through RecorderRules and, when accepted, becomes
// the name's shortcut (stored, and grabbed again at once). While it records,
// shortcut handlers are paused and the hot keys are given back to the X
// server, so that even the current combination reaches the field.
class RecorderCocoa : public QLineEdit
{
    Q_OBJECT

public:
    using OnChange = std::function<void(const std::optional<Shortcut> &)>;

    static constexpr int minimumWidth = 130;

    explicit RecorderCocoa(const Name &name, OnChange onChange = {}, QWidget *parent = nullptr);
    ~RecorderCocoa() override;

    Name shortcutName() const { return m_shortcutName; }
    // A name with another raw value shows that name's shortcut.
    void setShortcutName(const Name &name);

    bool isRecording() const { return m_recording; }
    // The clear button, visible while a shortcut is shown.
    QAction *clearAction() const { return m_cancelButton; }

    // Where the field looks for combinations already in use. By default the
    // application's menus and the desktop's shortcuts; tests put in their own.
    void setLookups(RecorderRules::Lookups lookups) { m_lookups = std::move(lookups); }
    // Refuses whatever combination the other name holds at the moment of
    // recording, as taken by the menu item of that title: both would act on
    // one press otherwise.
    void refuseShortcutOf(const Name &other, const QString &menuItemTitle);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startRecording();
    void endRecording();
    // Ends recording by taking the keyboard focus away from the field.
    void resignFocus();
    void showCurrentShortcut();
    void updateClearButton();
    void clearShortcut();
    void accept(const Shortcut &shortcut);
    bool handleRecordedEvent(QEvent *event);
    void showMenuConflict(const QString &title);
    void showSystemConflict(const RecorderRules::Decision &conflict);
    void resumeRecording();

    Name m_shortcutName;
    OnChange m_onChange;
    QAction *m_cancelButton = nullptr;
    RecorderRules::Lookups m_lookups;
    QList<std::pair<Name, QString>> m_otherNames;
    bool m_recording = false;
    bool m_monitoring = false;
};

// The recorder with its label in front ("Capture shortcut"), or alone.
class Recorder : public QWidget
{
    Q_OBJECT

public:
    explicit Recorder(const Name &name, RecorderCocoa::OnChange onChange = {}, QWidget *parent = nullptr);
    Recorder(const QString &title, const Name &name, RecorderCocoa::OnChange onChange = {}, QWidget *parent = nullptr);
    Recorder(const Name &name, RecorderCocoa::OnChange onChange, QWidget *label, QWidget *parent = nullptr);

    RecorderCocoa *field() const { return m_field; }
    QWidget *label() const { return m_label; }
    bool hasLabel() const { return m_label != nullptr; }

    // Shows another name's shortcut.
    void setName(const Name &name) { m_field->setShortcutName(name); }

private:
    void build(QWidget *label);

    RecorderCocoa *m_field;
    QWidget *m_label = nullptr;
};

} // namespace KeyboardShortcuts
