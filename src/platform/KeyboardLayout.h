#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <optional>

// The user's current keyboard layout: what a key produces.
class KeyboardLayout
{
public:
    virtual ~KeyboardLayout() = default;

    // The text the key (an X key code) produces in the layout in use right
    // now, with no modifier held; none when it produces nothing.
    virtual std::optional<QString> textForKey(quint32 keyCode) const = 0;

    // The layout the running process uses: the X server's when Qt runs on
    // xcb, else one without any keys. Tests put in their own.
    static KeyboardLayout &current();
    static void setCurrent(KeyboardLayout *layout);
};

// A fixed table, for tests.
class FakeKeyboardLayout : public KeyboardLayout
{
public:
    std::optional<QString> textForKey(quint32 keyCode) const override
    {
        const auto it = texts.constFind(keyCode);
        if (it == texts.cend())
            return std::nullopt;
        return *it;
    }

    QHash<quint32, QString> texts;
};
