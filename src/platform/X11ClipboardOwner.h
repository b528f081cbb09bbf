#pragma once

#include <QByteArray>
#include <QFuture>
#include <functional>
#include <memory>

// Holds the X clipboard (the CLIPBOARD selection) for a PNG image from a
// thread of its own with a connection of its own. Other programs get their
// answer (the list of types, then the bytes) while the main thread is still
// busy putting the pin on screen, and a large image's bytes are handed out in
// pieces (INCR) without blocking anything else.
//
// The bytes may still be being encoded when the clipboard is taken: a request
// for them waits until they are ready. Quitting hands the image to a
// clipboard manager when one runs, as other programs do.
class X11ClipboardOwner
{
public:
    // The shared owner on the X display the application uses; null on other
    // platforms or when no connection can be made.
    static X11ClipboardOwner *instance();
    // The shared owner if it was made; never makes it.
    static X11ClipboardOwner *existingInstance();

    explicit X11ClipboardOwner(const QByteArray &displayName);
    ~X11ClipboardOwner();
    X11ClipboardOwner(const X11ClipboardOwner &) = delete;
    X11ClipboardOwner &operator=(const X11ClipboardOwner &) = delete;

    bool isConnected() const;
    // Takes the clipboard for these bytes (type image/png) without waiting
    // for the server; `failed` runs on the main thread if it could not.
    // `needed` runs, on the clipboard's thread, when another program first
    // asks for the bytes: their encoding can wait until then or until the
    // pin is up, whichever comes first.
    void offerPng(QFuture<QByteArray> png, std::function<void()> failed, std::function<void()> needed = {});
    // Whether the clipboard still holds what was last offered here.
    bool ownsClipboard() const;
    // Gives the clipboard up when it is ours.
    void clear();
    // Offers what the clipboard holds to a running clipboard manager and
    // waits (at most the given time) until it has taken it.
    void handOverToClipboardManager(int timeoutMilliseconds);

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
};
