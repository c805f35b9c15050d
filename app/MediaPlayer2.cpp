/*
 * Exposes the player on the D-Bus session bus through the MPRIS 2 interfaces, so desktop media
 * controls can drive it. Calls arrive at two thin adaptors, which pass them to the service; the
 * service runs the window's own commands and reads state back from its buttons, slider and decks.
 * Timer ticks, clicks, slider moves and button changes lead to a refresh, which compares a
 * snapshot of the properties with the previous one and signals the differences. The service has to
 * be constructed before it is published. A separate function is the client side: a second start
 * uses it to send files to the running player.
 */
#include "MediaPlayer2.h"

#include "Deck.h"
#include "ExternalFiles.h"
#include "Faders.h"
#include "ImageButton.h"
#include "MainWindow.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <cstdio>

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// A D-Bus object path allows only letters, digits and underscores between its slashes, so tracks
// are told apart by a number appended here, not by file name.
const QString kTrackPathPrefix = QStringLiteral("/io/github/velodeck/VelodeckLite/track/");
// A running player answers at once; one that does not within this is taken to be gone.
constexpr int kHandOverTimeoutMs = 5000;

// Metadata carries object paths, which QVariant does not compare by value everywhere: compare
// the way the bus would show them.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // A key missing from the older map reads as an invalid QVariant, whose type differs from that
    // of a stored value, so a property seen for the first time counts as changed.
    if (a.metaType() != b.metaType()) {
        return false;
    }
    if (a.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap left = a.toMap();
        const QVariantMap right = b.toMap();
        // QVariantMap keeps its keys sorted, so equal key sets give equal lists. Past this check
        // each lookup in the right map finds an entry.
        if (left.keys() != right.keys()) {
            return false;
        }
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            if (!sameValue(it.value(), right.value(it.key()))) {
                return false;
            }
        }
        return true;
    }
    if (a.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        return a.value<QDBusObjectPath>().path() == b.value<QDBusObjectPath>().path();
    }
    return a == b;
}

} // namespace

// The window is the QObject parent and deletes the service while its own base class is being torn
// down. The destructor therefore uses only the connection and must not reach into m_window.
MediaPlayer2Service::MediaPlayer2Service(Форма1 &window, const QDBusConnection &connection)
    : QObject(&window)
    , m_window(window)
    , m_connection(connection)
    , m_quit([&window] { window.Комманда1_Click(); })
{
    // The adaptors attach themselves as children of the service, which owns them. ExportAdaptors
    // finds them there, so they have to exist before publish() registers the object.
    new MediaPlayer2RootAdaptor(*this);
    new MediaPlayer2PlayerAdaptor(*this);

    // The window's own handlers were connected first, so these run once each command is done.
    QObject::connect(window.Часы1, &QTimer::timeout, this, [this] { refresh(); });
    for (ImageButton *button : {window.Изображение2, window.Изображение1, window.Изображение3,
             window.Изображение4, window.Изображение6, window.Изображение5, window.Изображение8}) {
        QObject::connect(button, &ImageButton::Click, this, [this] { refresh(); });
    }
    QObject::connect(window.Slider5, &QSlider::valueChanged, this, [this] { refresh(); });
    // Whatever else moves the transport (the deck panel's buttons) shows in the buttons' state.
    for (QWidget *button :
        {window.Изображение4, window.Изображение6, window.Изображение5, window.Изображение8}) {
        button->installEventFilter(this);
    }
    // This snapshot is the baseline: the first refresh() reports only what has changed since
    // construction.
    m_lastSeen = playerProperties();
}

MediaPlayer2Service::~MediaPlayer2Service()
{
    // The name goes before the object, the reverse of publish(), so that a caller who still finds
    // the name also finds the object behind it.
    if (m_named) {
        m_connection.unregisterService(kMprisServiceName);
    }
    if (m_registered) {
        m_connection.unregisterObject(kMprisObjectPath);
    }
}

bool MediaPlayer2Service::publish()
{
    if (!m_connection.isConnected()) {
        return false;
    }
    // The object answers before the name is taken, so no call that finds the name goes unserved.
    m_registered = m_registered
        || m_connection.registerObject(kMprisObjectPath, this, QDBusConnection::ExportAdaptors);
    if (!m_registered || m_connection.interface() == nullptr) {
        return false;
    }
    // With DontQueueService a name that is already taken is refused at once instead of being
    // granted later, so the result below is final for this attempt. A later call to publish()
    // reuses the registered object and asks again.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply
        = m_connection.interface()->registerService(kMprisServiceName,
            QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
    m_named = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return m_named;
}

void MediaPlayer2Service::setPauseHook(PauseHook hook)
{
    m_pause = std::move(hook);
    refresh();
}

void MediaPlayer2Service::setTitleReader(TitleReader reader)
{
    m_readTitle = std::move(reader);
    // An empty path matches no playing file, so the refresh below reads the title again with the
    // new reader. If a file is playing, it also gets a new track number.
    m_titlePath.clear();
    refresh();
}

void MediaPlayer2Service::setQuitAction(std::function<void()> quit)
{
    m_quit = std::move(quit);
}

bool MediaPlayer2Service::isPlaying() const
{
    // The Stop button is enabled exactly in the playing state, paused or not.
    return m_window.Изображение6->isEnabled();
}

bool MediaPlayer2Service::isPaused() const
{
    // The order matters: calling an empty std::function throws, so isSet() comes first. Asking
    // isPlaying() as well keeps a stopped player from being reported as paused.
    return m_pause.isSet() && isPlaying() && m_pause.isPaused();
}

void MediaPlayer2Service::quit()
{
    m_quit();
}

void MediaPlayer2Service::next()
{
    pressIfEnabled(m_window.Изображение8, &Форма1::Изображение8_Click);
}

void MediaPlayer2Service::previous()
{
    pressIfEnabled(m_window.Изображение4, &Форма1::Изображение4_Click);
}

void MediaPlayer2Service::pause()
{
    // A second Pause leaves the player paused; only playPause() toggles.
    if (m_pause.isSet() && isPlaying() && !m_pause.isPaused()) {
        m_pause.pause();
    }
    refresh();
}

void MediaPlayer2Service::playPause()
{
    // Stopped means play, paused means resume and playing means pause. Without a hook, a call
    // while playing changes nothing.
    if (!isPlaying()) {
        play();
        return;
    }
    if (m_pause.isSet()) {
        if (m_pause.isPaused()) {
            m_pause.resume();
        } else {
            m_pause.pause();
        }
    }
    refresh();
}

void MediaPlayer2Service::stop()
{
    pressIfEnabled(m_window.Изображение6, &Форма1::Изображение6_Click);
}

void MediaPlayer2Service::play()
{
    if (isPaused()) {
        m_pause.resume();
        refresh();
    } else {
        pressIfEnabled(m_window.Изображение5, &Форма1::Изображение5_Click);
    }
}

// The command is called directly, bypassing the button's Click signal that the constructor listens
// to, so the refresh has to be made here.
void MediaPlayer2Service::pressIfEnabled(ImageButton *button, void (Форма1::*command)())
{
    if (button->isEnabled()) {
        (m_window.*command)();
    }
    refresh();
}

QString MediaPlayer2Service::openUri(const QString &uri)
{
    QString problem = appendUri(uri);
    // QtDBus keeps the call's context on the object that carries the adaptors.
    if (!problem.isEmpty() && calledFromDBus()) {
        // Sending the error here replaces the normal empty reply. A caller inside the program has
        // no D-Bus context and gets only the returned text.
        sendErrorReply(QDBusError::InvalidArgs, problem);
    }
    return problem;
}

QString MediaPlayer2Service::appendUri(const QString &uri)
{
    const QUrl url(uri);
    QString path;
    if (url.isLocalFile()) {
        path = url.toLocalFile();
    } else if (uri.startsWith(QLatin1Char('/'))) {
        path = uri;
    } else {
        return QStringLiteral("only local files can be opened: %1").arg(uri);
    }
    // appendFiles() gives back the paths it rejected, so an empty result means the file is now in
    // the playlist.
    if (!appendFiles(m_window.playlist(), {path}).isEmpty()) {
        return QStringLiteral("no such file: %1").arg(path);
    }
    refresh();
    return QString();
}

QString MediaPlayer2Service::playbackStatus() const
{
    if (!isPlaying()) {
        return QStringLiteral("Stopped");
    }
    return isPaused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

QVariantMap MediaPlayer2Service::metadata() const
{
    if (!isPlaying()) {
        return {};
    }
    const Deck &deck = m_window.whichplayer == 2 ? *m_window.MediaPlayer2 : *m_window.MediaPlayer1;
    const QString path = deck.FileName();
    if (path.isEmpty() || path == kNoMedia) {
        return {};
    }
    // Files A, B, A in turn get three different numbers, but stopping A and starting it again
    // keeps its number, because the early returns above leave m_titlePath alone. An empty title is
    // remembered too, so an untagged file is not read again at each tick.
    if (path != m_titlePath) {
        // Every change of the playing file is a new track to the desktop.
        ++m_trackNumber;
        m_titlePath = path;
        m_title = m_readTitle ? m_readTitle(path) : QString();
    }
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"),
        QVariant::fromValue(QDBusObjectPath(kTrackPathPrefix + QString::number(m_trackNumber))));
    map.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(path).toString());
    map.insert(
        QStringLiteral("xesam:title"), m_title.isEmpty() ? QFileInfo(path).fileName() : m_title);
    const double seconds = deck.Duration();
    if (seconds > 0) {
        // MPRIS counts time in microseconds: 3.5 seconds becomes 3500000. A length that is not
        // positive is left out of the map.
        map.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(seconds * 1e6)));
    }
    return map;
}

double MediaPlayer2Service::volume() const
{
    const QSlider &slider = *m_window.Slider5;
    const int span = slider.maximum() - slider.minimum();
    // The slider's range is mapped to 0 to 1: on a range of 0 to 100, step 25 gives 0.25. An empty
    // range gives 0 instead of dividing by zero.
    return span > 0 ? double(slider.value() - slider.minimum()) / span : 0.0;
}

void MediaPlayer2Service::setVolume(double volume)
{
    // A NaN names no level at all: the slider stays where it is. Anything else is held to the
    // slider's ends before it becomes a step, infinity too: a level too loud for any int is full
    // volume, not whatever its conversion would wrap to.
    if (std::isnan(volume)) {
        return;
    }
    QSlider &slider = *m_window.Slider5;
    // On a range of 0 to 100, 1.7 is held to 1.0 and gives step 100, while 0.256 rounds to step
    // 26.
    const double level = qBound(0.0, volume, 1.0);
    // The slider holds the level as it would after the user had moved it there.
    slider.setValue(
        slider.minimum() + int(std::lround(level * (slider.maximum() - slider.minimum()))));
    applyMasterLevel(slider, m_window.blsMMVolume1);
    refresh();
}

qlonglong MediaPlayer2Service::position() const
{
    if (!isPlaying()) {
        return 0;
    }
    const Deck &deck = m_window.whichplayer == 2 ? *m_window.MediaPlayer2 : *m_window.MediaPlayer1;
    const double seconds = deck.CurrentPosition();
    return seconds > 0 ? qlonglong(std::llround(seconds * 1e6)) : 0;
}

bool MediaPlayer2Service::canGoNext() const
{
    return m_window.Изображение8->isEnabled();
}

bool MediaPlayer2Service::canGoPrevious() const
{
    return m_window.Изображение4->isEnabled();
}

bool MediaPlayer2Service::canPlay() const
{
    // A paused player can play even if the Play button is disabled, because play() then resumes
    // without pressing it.
    return m_window.Изображение5->isEnabled() || isPaused();
}

bool MediaPlayer2Service::canPause() const
{
    return m_pause.isSet() && isPlaying();
}

// The keys must match the property names of the player adaptor, since refresh() sends them to
// clients as they are. Position is absent: it moves during playback and would cause a signal at
// nearly every tick.
QVariantMap MediaPlayer2Service::playerProperties()
{
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
    };
}

void MediaPlayer2Service::refresh()
{
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!sameValue(it.value(), m_lastSeen.value(it.key()))) {
            changed.insert(it.key(), it.value());
        }
    }
    // The snapshot is stored even when nothing can be sent, so changes made before the object is
    // registered are not signalled afterwards.
    m_lastSeen = now;
    if (changed.isEmpty() || !m_registered) {
        return;
    }
    // QtDBus does not send PropertiesChanged for adaptor properties, so the signal is built by
    // hand. Its arguments are the interface, the new values and the names of properties
    // invalidated without a value, here none.
    QDBusMessage signal = QDBusMessage::createSignal(
        kMprisObjectPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    m_connection.send(signal);
}

bool MediaPlayer2Service::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // A command changes several buttons in a row; one look once it is done is enough.
        QTimer::singleShot(0, this, [this] { refresh(); });
    }
    // The base class returns false, which lets the event go on to the button.
    return QObject::eventFilter(watched, event);
}

MediaPlayer2RootAdaptor::MediaPlayer2RootAdaptor(MediaPlayer2Service &service)
    : QDBusAbstractAdaptor(&service)
    , m_service(service)
{ }

QString MediaPlayer2RootAdaptor::identity() const
{
    return QStringLiteral("Velodeck lite");
}

QString MediaPlayer2RootAdaptor::desktopEntry() const
{
    return QStringLiteral("velodeck");
}

QStringList MediaPlayer2RootAdaptor::supportedUriSchemes() const
{
    return {QStringLiteral("file")};
}

QStringList MediaPlayer2RootAdaptor::supportedMimeTypes() const
{
    // As the launcher lists them.
    return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/x-wav"),
        QStringLiteral("audio/wav"), QStringLiteral("audio/vnd.wave"),
        QStringLiteral("audio/x-mpegurl"), QStringLiteral("audio/mpegurl"),
        QStringLiteral("audio/flac"), QStringLiteral("audio/x-flac"), QStringLiteral("audio/ogg"),
        QStringLiteral("audio/x-vorbis+ogg"), QStringLiteral("audio/x-opus+ogg"),
        QStringLiteral("audio/x-aiff"), QStringLiteral("audio/aiff")};
}

void MediaPlayer2RootAdaptor::Raise()
{ }

void MediaPlayer2RootAdaptor::Quit()
{
    // Answer first: the program ends with the reply on its way instead of leaving the caller to
    // time out.
    QTimer::singleShot(0, &m_service, [service = &m_service] { service->quit(); });
}

MediaPlayer2PlayerAdaptor::MediaPlayer2PlayerAdaptor(MediaPlayer2Service &service)
    : QDBusAbstractAdaptor(&service)
    , m_service(service)
{ }

void MediaPlayer2PlayerAdaptor::Next()
{
    m_service.next();
}

void MediaPlayer2PlayerAdaptor::Previous()
{
    m_service.previous();
}

void MediaPlayer2PlayerAdaptor::Pause()
{
    m_service.pause();
}

void MediaPlayer2PlayerAdaptor::PlayPause()
{
    m_service.playPause();
}

void MediaPlayer2PlayerAdaptor::Stop()
{
    m_service.stop();
}

void MediaPlayer2PlayerAdaptor::Play()
{
    m_service.play();
}

// Does nothing, in keeping with canSeek(), which reports false; SetPosition does the same.
void MediaPlayer2PlayerAdaptor::Seek(qlonglong)
{ }

void MediaPlayer2PlayerAdaptor::SetPosition(const QDBusObjectPath &, qlonglong)
{ }

void MediaPlayer2PlayerAdaptor::OpenUri(const QString &uri)
{
    // The returned reason can be dropped, because openUri() has already sent it to the caller as
    // an error reply.
    m_service.openUri(uri);
}

bool handFilesToRunningPlayer(
    const QDBusConnection &connection, const QStringList &paths, bool *allTaken)
{
    // Once one file has been answered, even by a refusal, the function returns true, so the caller
    // does not start a second player. With three files of which the second is refused, the third
    // is still sent, and the result is true with allTaken false.
    bool anyAnswered = false;
    *allTaken = true;
    for (const QString &path : paths) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kMprisServiceName, kMprisObjectPath, kPlayerInterface, QStringLiteral("OpenUri"));
        // The running player may have another working directory, so a relative path is made
        // absolute on this side.
        call << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
        const QDBusMessage reply = connection.call(call, QDBus::Block, kHandOverTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            anyAnswered = true;
            continue;
        }
        *allTaken = false;
        // This is the error openUri() sends for a refused file. It proves that a player is there,
        // unlike a timeout or a missing service.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs")) {
            anyAnswered = true;
            std::fprintf(stderr, "velodeck: %s\n", qPrintable(reply.errorMessage()));
        } else if (!anyAnswered) {
            return false;
        } else {
            std::fprintf(
                stderr, "velodeck: %s: %s\n", qPrintable(path), qPrintable(reply.errorMessage()));
        }
    }
    return true;
}
