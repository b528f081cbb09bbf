#pragma once

#include "capture/ScreenCaptureService.h"
#include "library/CaptureItem.h"
#include "library/CaptureStore.h"
#include "pins/FloatingCapturePanel.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class LibraryViewModel;
class ScreenGrabber;
class SelectionOverlayController;
class SoundPlayer;
class UserDefaults;

// Runs a capture from the selection to the pinned, copied and stored image,
// and keeps the pinned panels. Main thread only.
class CaptureCoordinator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<FloatingCapturePanel *> activePanels READ activePanels NOTIFY activePanelsChanged)
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    enum class Toast { Hidden, Shown };
    Q_ENUM(Toast)

    static inline const QString captureFailedMessage = QStringLiteral("Capture failed.");

    // Reads preferences from the process's standard store.
    explicit CaptureCoordinator(QObject *parent = nullptr);
    explicit CaptureCoordinator(UserDefaults &defaults, QObject *parent = nullptr);
    ~CaptureCoordinator() override;

    void setLibrary(LibraryViewModel *library) { m_library = library; }
    LibraryViewModel *library() const { return m_library; }
    // The screen reader and the sound player; the X server's and
    // libcanberra's unless replaced (tests).
    void setScreenGrabber(std::shared_ptr<ScreenGrabber> grabber);
    void setSoundPlayer(std::shared_ptr<SoundPlayer> player);

    const QList<FloatingCapturePanel *> &activePanels() const { return m_activePanels; }
    bool isCapturing() const { return m_isCapturing; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    SelectionOverlayController *selectionController() const { return m_selectionController.get(); }

    // Puts the selection overlay up; ignored while it is up.
    void beginCapture();
    // Readies what the overlay's read of the screens needs, when a capture
    // is likely to be asked for a moment later; nothing while one is under
    // way.
    void prepareToCapture();
    // Opens a pinned panel for the image and record and keeps it.
    void pinCapture(const QImage &image, const CaptureItem &item, Toast toast);
    // Hides the pinned panels of that capture and forgets them.
    void unpinCapture(const QUuid &id);
    // Forgets the panels of a capture whose panel closed itself.
    void panelClosed(const CaptureItem &item);
    // Hides every pinned panel and forgets them all.
    void closeAllPins();

    // Pins pictures that were not captured (from the clipboard, from files):
    // each centred on the screen under the pointer, the later ones of one
    // request a little further down and right, at its natural size within
    // 90 % of that screen. Copies nothing; stores each like a capture.
    void pinImages(const QList<QImage> &images);
    // Reads the files off the main thread, then pins the pictures read.
    // Files that cannot be read are left out and logged.
    void pinFiles(const QStringList &paths);

    // Hides every pin, or shows the hidden ones again where they were.
    void hideAllPins();
    void showAllPins();
    // Hides them all when any shows, else shows them again.
    void toggleAllPins();
    int hiddenPinCount() const;
    int shownPinCount() const;
    // Plays the shutter sound unless the user turned it off.
    void playShutterSound();

    // Builds the overlay windows ahead of the first capture (on an X display).
    void prepareOverlay();

    // The shutter sounds tried in order: the sound theme's file, then the
    // theme lookup of the same sound.
    static QStringList shutterSoundCandidates();

Q_SIGNALS:
    void captureBegan();
    void activePanelsChanged();
    void isCapturingChanged(bool capturing);
    void lastErrorChanged();
    // A capture's panel is up and its save has ended: stored and in the
    // library list, or not stored (its note says so, the log says why).
    void captureCompleted(const CaptureItem &item);
    void captureFailed();
    // A picture pinned by pinImages is stored (or not: the log says why).
    void imagePinned(const CaptureItem &item);
    // Pins were hidden or shown again.
    void pinsHiddenChanged();

private:
    void showSelectionOverlay();
    void selectionMade(const QRectF &rect);
    void selectionCancelled();
    // `png` is the clipboard's offer when it was made ahead of the image.
    // `overlay` is the selection overlay still showing the screens' picture.
    void deliverCapture(const QRectF &rect, const std::optional<ScreenCaptureService::CapturedImage> &captured,
                        qint64 elapsedMs, const CaptureStore::PendingPng &png = {},
                        const std::shared_ptr<SelectionOverlayController> &overlay = {});
    FloatingCapturePanel *openPin(const QImage &image, const CaptureItem &item, FloatingCapturePanel::Parts parts);
    void reportCaptureFailed(const QRectF &rect);
    void releaseCaptureMemory();
    void setCapturing(bool capturing);
    void setLastError(std::optional<QString> error);
    void dropSelectionController();
    std::shared_ptr<SelectionOverlayController> releaseSelectionController();
    void forgetPanels(const QUuid &id, bool hide);
    void storePinnedImage(const QImage &image, const CaptureItem &item, QPointer<FloatingCapturePanel> pinned);
    void preparePanelAhead();
    void dropPreparedPanel();

    UserDefaults &m_defaults;
    QList<FloatingCapturePanel *> m_activePanels;
    // The next capture's pin, made while the user selects.
    QPointer<FloatingCapturePanel> m_preparedPanel;
    bool m_isCapturing = false;
    std::optional<QString> m_lastError;
    std::unique_ptr<SelectionOverlayController> m_selectionController;
    QPointer<LibraryViewModel> m_library;
    std::shared_ptr<ScreenGrabber> m_grabber;
    std::shared_ptr<SoundPlayer> m_soundPlayer;
};
