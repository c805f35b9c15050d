#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class ImageButton;

class Форма1;

// The desktop's media controls (media keys, the panel's player applet) reach the player through
// MPRIS 2 on the session bus.
inline const QString kMprisServiceName = QStringLiteral("org.mpris.MediaPlayer2.velodeck");
inline const QString kMprisObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

// The player's pause, as the deck panel's pause and play buttons work it. The window gives it
// to the service once it has one; until then PlayPause only plays from the stopped state, Pause
// does nothing and the status is never "Paused".
struct PauseHook
{
    std::function<bool()> isPaused;
    std::function<void()> pause;
    std::function<void()> resume;

    bool isSet() const { return isPaused && pause && resume; }
};

// Reads a file's title for the Metadata; an empty text when it has none.
using TitleReader = std::function<QString(const QString &path)>;

// The player as MPRIS sees it. Every command goes through the window's own command for the
// button it stands for, under the same rule: a command whose button is disabled does nothing.
// The properties follow the window, and each change is signalled with PropertiesChanged.
class MediaPlayer2Service : public QObject, public QDBusContext
{
    Q_OBJECT
public:
    MediaPlayer2Service(Форма1 &window, const QDBusConnection &connection);
    ~MediaPlayer2Service() override;

    // Puts the player on the bus under kMprisServiceName. False when the bus cannot be reached
    // or another player holds the name; the player then runs without it.
    bool publish();

    void setPauseHook(PauseHook hook);
    void setTitleReader(TitleReader reader);
    // What Quit runs; "x"'s command unless told otherwise.
    void setQuitAction(std::function<void()> quit);

    // Reads the player again and signals what changed since the last time.
    void refresh();

    // org.mpris.MediaPlayer2
    void quit();
    // org.mpris.MediaPlayer2.Player
    void next();
    void previous();
    void pause();
    void playPause();
    void stop();
    void play();
    // Appends a local file; gives the reason it did not otherwise, also to a caller on the bus.
    QString openUri(const QString &uri);

    QString playbackStatus() const;
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isPlaying() const;
    bool isPaused() const;
    // Runs the command of a button as its click would, unless the button is disabled.
    void pressIfEnabled(ImageButton *button, void (Форма1::*command)());
    QString appendUri(const QString &uri);
    QVariantMap playerProperties();

    Форма1 &m_window;
    QDBusConnection m_connection;
    bool m_registered = false;
    bool m_named = false;
    PauseHook m_pause;
    TitleReader m_readTitle;
    std::function<void()> m_quit;
    QVariantMap m_lastSeen;
    // The path whose title was last read, so a tag is read once per track, not once a tick.
    mutable QString m_titlePath;
    mutable QString m_title;
    mutable quint64 m_trackNumber = 0;
};

class MediaPlayer2RootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MediaPlayer2RootAdaptor(MediaPlayer2Service &service);

    bool canQuit() const { return true; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const;
    QStringList supportedMimeTypes() const;

public slots:
    void Raise();
    void Quit();

private:
    MediaPlayer2Service &m_service;
};

class MediaPlayer2PlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MediaPlayer2PlayerAdaptor(MediaPlayer2Service &service);

    QString playbackStatus() const { return m_service.playbackStatus(); }
    double rate() const { return 1.0; }
    QVariantMap metadata() const { return m_service.metadata(); }
    double volume() const { return m_service.volume(); }
    void setVolume(double volume) { m_service.setVolume(volume); }
    qlonglong position() const { return m_service.position(); }
    bool canGoNext() const { return m_service.canGoNext(); }
    bool canGoPrevious() const { return m_service.canGoPrevious(); }
    bool canPlay() const { return m_service.canPlay(); }
    bool canPause() const { return m_service.canPause(); }
    // The seek bar is the deck panel's own; the desktop gets no way to seek.
    bool canSeek() const { return false; }
    bool canControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath &track, qlonglong position);
    void OpenUri(const QString &uri);

signals:
    void Seeked(qlonglong position);

private:
    MediaPlayer2Service &m_service;
};

// For a second start of the program: hands each file, in order, to the player already on the
// bus, which appends it. Files it refuses are named on standard error. Gives false only when no
// player took any file (none answers), so this one should start itself instead.
bool handFilesToRunningPlayer(
    const QDBusConnection &connection, const QStringList &paths, bool *allTaken);
