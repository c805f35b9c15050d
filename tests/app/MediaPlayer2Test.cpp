/*
 * Drives a player window over a private D-Bus and checks that the MPRIS interface on it does what
 * the window's own controls do. The fixture publishes a service for a WindowRig, and MprisClient,
 * on a connection of its own, calls methods, reads properties and gathers the PropertiesChanged
 * signals. Player and client share one thread, so replies and signals arrive only while a call or
 * a wait runs the event loop. A service must be published before its client asks it anything, and
 * only one at a time can hold the bus name.
 */
#include "MediaPlayer2.h"

#include "ImageButton.h"
#include "PrivateSessionBus.h"
#include "WindowRig.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <limits>

namespace {

const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kCallTimeoutMs = 10000;
constexpr int kSignalTimeoutMs = 10000;

// Values off the bus: a dictionary inside a variant arrives still marshalled.
QVariant unmarshalled(const QVariant &value)
{
    // A QDBusArgument that holds something other than a map falls through and is returned as it
    // came.
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::MapType) {
            QVariantMap map;
            argument >> map;
            // The values of the map can be marshalled maps themselves, as Metadata is inside the
            // GetAll reply, so each one goes through the same step.
            for (auto it = map.begin(); it != map.end(); ++it) {
                it.value() = unmarshalled(it.value());
            }
            return map;
        }
    }
    return value;
}

QString urlOf(const QVariant &metadata)
{
    // A missing or empty Metadata gives an empty string, which is what the tests expect when
    // nothing plays.
    return metadata.toMap().value(QStringLiteral("xesam:url")).toString();
}

} // namespace

// A desktop's media controls, as another process on the bus sees the player.
class MprisClient : public QObject
{
    Q_OBJECT
public:
    explicit MprisClient(const QDBusConnection &connection)
        : m_connection(connection)
    {
        // The slot is matched by its signature, so its three parameter types must stay those of
        // the D-Bus signal: the interface name, the changed values and the invalidated names.
        // Signals sent before this line runs are not seen.
        m_connection.connect(kMprisServiceName, kMprisObjectPath, kProperties,
            QStringLiteral("PropertiesChanged"), this,
            SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }

    QDBusMessage call(
        const QString &interface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            kMprisServiceName, kMprisObjectPath, interface, method);
        message.setArguments(args);
        // The player runs on this thread: its events go on while the call waits.
        return m_connection.call(message, QDBus::BlockWithGui, kCallTimeoutMs);
    }
    QDBusMessage player(const QString &method, const QVariantList &args = {})
    {
        return call(kPlayer, method, args);
    }

    QVariantMap properties(const QString &interface = kPlayer)
    {
        const QDBusMessage reply = call(kProperties, QStringLiteral("GetAll"), {interface});
        // An error reply gives an empty map, the same as an interface without properties, so a
        // caller that needs a real answer has to check for emptiness.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        return unmarshalled(reply.arguments().at(0)).toMap();
    }

    // The changes signalled since the last take, the latest value of each.
    QVariantMap takeChanges()
    {
        QVariantMap changes;
        // The swap leaves m_changes empty, so a later waitForChanges waits for new signals and is
        // not satisfied by old ones.
        changes.swap(m_changes);
        return changes;
    }
    const QVariantMap &changes() const { return m_changes; }

    // Waits until every one of `names` has been signalled; false after the time-out.
    bool waitForChanges(const QStringList &names)
    {
        // The spy watches changed(), which is emitted after m_changes is filled, so the condition
        // can be tested again as soon as the wait returns.
        QSignalSpy spy(this, &MprisClient::changed);
        const auto allIn = [&] {
            return std::all_of(names.cbegin(), names.cend(),
                [this](const QString &name) { return m_changes.contains(name); });
        };
        // One clock bounds the whole wait, not each signal: if the first arrives after 4000 ms,
        // the next wait gets at most 6000 ms.
        QElapsedTimer clock;
        clock.start();
        // Names already signalled count, and an empty list is satisfied at once without running
        // the event loop.
        while (!allIn()) {
            const qint64 left = kSignalTimeoutMs - clock.elapsed();
            if (left <= 0 || !spy.wait(int(left))) {
                return allIn();
            }
        }
        return true;
    }

signals:
    void changed();

private slots:
    void propertiesChanged(
        const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == kPlayer) {
            for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
                // A property signalled twice keeps its later value, and names from earlier signals
                // stay until they are taken.
                m_changes.insert(it.key(), unmarshalled(it.value()));
            }
            // The parameter has the same name as the signal and hides it, hence the explicit this.
            emit this->changed();
        }
    }

private:
    QDBusConnection m_connection;
    QVariantMap m_changes;
};

namespace {

// The pause the deck panel will give the window, played by the test.
struct FakePause
{
    bool paused = false;
    // The counters rise only when the hook is called. Setting paused directly, as bringTo does,
    // leaves them at zero.
    int pauses = 0;
    int resumes = 0;

    PauseHook hook()
    {
        // The three functions are, in order, the question whether it is paused, the pause and the
        // resume. They hold a pointer to this object, so it must outlive every call made through
        // the hook.
        return {[this] { return paused; },
            [this] {
                paused = true;
                ++pauses;
            },
            [this] {
                paused = false;
                ++resumes;
            }};
    }
};

// The state a case begins in. Paused is Playing with the fake pause set, as the window itself is
// not told of it.
enum class Start { Stopped, Playing, Paused };

const char *startName(Start start)
{
    switch (start) {
    case Start::Stopped:
        return "stopped";
    case Start::Playing:
        return "playing";
    case Start::Paused:
        return "paused";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new state is left out.
    return "?";
}

// Three entries; stopped with the second selected, or playing the first.
void bringTo(WindowRig &rig, Start start, FakePause &pause, MediaPlayer2Service *service)
{
    // The lengths are in seconds: 100 here is the 100'000'000 microseconds that the method test
    // expects as mpris:length.
    rig.add(QStringLiteral("a.mp3"), 100);
    rig.add(QStringLiteral("b.mp3"), 100);
    rig.add(QStringLiteral("c.mp3"), 100);
    // The second entry is selected so that Play from a stop shows up as entry 1 and cannot be
    // mistaken for a start from the top of the list.
    if (start == Start::Stopped) {
        rig.select(1);
        return;
    }
    rig.select(0);
    rig.window().Изображение5_Click();
    rig.advance(10);
    if (start == Start::Paused) {
        pause.paused = true;
    }
    // The play command was called straight on the window, so the service is told to look at the
    // state again. A rig driven by hand has no service and passes null.
    if (service != nullptr) {
        service->refresh();
    }
}

struct MethodCase
{
    // The D-Bus method name, sent as it stands to the Player interface.
    const char *method;
    Start start;
    // The button the method stands for; none where it stands for the deck panel's pause.
    const char *button;
    // The expected PlaybackStatus, from which the test also derives the expected CanGoNext,
    // CanGoPrevious, CanPause and CanPlay.
    const char *status;
    // The entry whose file the Metadata names, -1 for an empty Metadata.
    int playing;
    // How often the command has to call the pause and the resume of the hook, not counting the
    // set-up.
    int pauses;
    int resumes;
};

// Playing starts from entry 0, so Next leads to 1 and Previous wraps round to 2. Next and Previous
// from a stop stay stopped. Pause while paused calls the hook no second time, and Play while
// paused resumes through the hook.
const MethodCase kMethods[] = {
    {"Play", Start::Stopped, "Изображение5", "Playing", 1, 0, 0},
    {"Play", Start::Playing, "Изображение5", "Playing", 0, 0, 0},
    {"Play", Start::Paused, nullptr, "Playing", 0, 0, 1},
    {"Stop", Start::Playing, "Изображение6", "Stopped", -1, 0, 0},
    {"Stop", Start::Stopped, "Изображение6", "Stopped", -1, 0, 0},
    {"Next", Start::Playing, "Изображение8", "Playing", 1, 0, 0},
    {"Next", Start::Stopped, "Изображение8", "Stopped", -1, 0, 0},
    {"Previous", Start::Playing, "Изображение4", "Playing", 2, 0, 0},
    {"Previous", Start::Stopped, "Изображение4", "Stopped", -1, 0, 0},
    {"PlayPause", Start::Stopped, "Изображение5", "Playing", 1, 0, 0},
    {"PlayPause", Start::Playing, nullptr, "Paused", 0, 1, 0},
    {"PlayPause", Start::Paused, nullptr, "Playing", 0, 0, 1},
    {"Pause", Start::Playing, nullptr, "Paused", 0, 1, 0},
    {"Pause", Start::Stopped, nullptr, "Stopped", -1, 0, 0},
    {"Pause", Start::Paused, nullptr, "Paused", 0, 0, 0},
};

// What a command left behind, to hold the method's outcome against the button's.
struct Outcome
{
    // The deck logs are compared as well as the list and the state, so a command that ends in the
    // same state by different calls to the decks is still told apart.
    QStringList entries;
    QStringList deck1;
    QStringList deck2;
    bool playing;
    bool stopped;

    bool operator==(const Outcome &) const = default;
};

Outcome outcomeOf(WindowRig &rig)
{
    return {rig.entries(), rig.deck1().log(), rig.deck2().log(), rig.inPlayingState(),
        rig.inStoppedState()};
}

class MediaPlayer2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // m_service and m_client without checking them.
        ASSERT_FALSE(m_bus.address().isEmpty()) << m_bus.problem().toStdString();
        m_service
            = new MediaPlayer2Service(m_rig.window(), m_bus.connect(QStringLiteral("player")));
        ASSERT_TRUE(m_service->publish());
        m_client = std::make_unique<MprisClient>(m_bus.connect(QStringLiteral("client")));
    }

    // Members are destroyed in reverse order: the client goes first, then the window with its
    // service, and the bus last, so both ends close while the bus object still exists.
    PrivateSessionBus m_bus;
    WindowRig m_rig;
    MediaPlayer2Service *m_service = nullptr; // owned by the window
    std::unique_ptr<MprisClient> m_client;
};

TEST_F(MediaPlayer2Test, EachMethodRunsItsButtonsCommandAndTheStateShowsInTheProperties)
{
    for (const MethodCase &c : kMethods) {
        SCOPED_TRACE(std::string(c.method) + " while " + startName(c.start));
        // One player on the bus per case: this test's own is taken off for the while.
        WindowRig rig;
        FakePause pause;
        auto *service
            = new MediaPlayer2Service(rig.window(), m_bus.connect(QStringLiteral("case")));
        service->setPauseHook(pause.hook());
        // The start state is reached before the client below exists, so the signals the client
        // gathers belong to the method under test.
        bringTo(rig, c.start, pause, service);
        // The fixture's service has to give up the bus name before the case's own can publish.
        // With the pointer nulled, this delete does nothing from the second case on.
        delete m_service;
        m_service = nullptr;
        ASSERT_TRUE(service->publish());
        MprisClient client(m_bus.connect(QStringLiteral("case-client")));
        // Taken before the command, as the base from which the changed properties are worked out.
        const QVariantMap before = client.properties();
        ASSERT_FALSE(before.isEmpty());
        // The set-up has already used the decks. Without this its calls would stand in the logs
        // beside those of the command.
        rig.deck1().clearLog();
        rig.deck2().clearLog();

        const QDBusMessage reply = client.player(QString::fromLatin1(c.method));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const Outcome byBus = outcomeOf(rig);

        if (c.button != nullptr) {
            // A second window is brought to the same start and its button is really clicked, so
            // the expected outcome comes from the button itself and not from a copy of its
            // behaviour in the table.
            WindowRig byHand;
            FakePause unused;
            bringTo(byHand, c.start, unused, nullptr);
            byHand.deck1().clearLog();
            byHand.deck2().clearLog();
            // The object names are Cyrillic, so they must be read as UTF-8; fromLatin1 would
            // garble them and find nothing.
            auto *button = byHand.window().findChild<ImageButton *>(QString::fromUtf8(c.button));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(byBus == outcomeOf(byHand))
                << "by the bus: " << byBus.entries.join(", ").toStdString() << " / "
                << byBus.deck1.join(", ").toStdString()
                << "; by the button: " << outcomeOf(byHand).entries.join(", ").toStdString()
                << " / " << outcomeOf(byHand).deck1.join(", ").toStdString();
        }
        EXPECT_EQ(pause.pauses, c.pauses);
        EXPECT_EQ(pause.resumes, c.resumes);

        const QVariantMap after = client.properties();
        // Paused counts as running: Next, Previous and Pause stay available, and CanPlay is true
        // as well, since it is false only while playing.
        const bool running = QString::fromLatin1(c.status) != QLatin1String("Stopped");
        EXPECT_EQ(after.value(QStringLiteral("PlaybackStatus")).toString(),
            QString::fromLatin1(c.status));
        EXPECT_EQ(after.value(QStringLiteral("CanGoNext")).toBool(), running);
        EXPECT_EQ(after.value(QStringLiteral("CanGoPrevious")).toBool(), running);
        EXPECT_EQ(after.value(QStringLiteral("CanPause")).toBool(), running);
        EXPECT_EQ(after.value(QStringLiteral("CanPlay")).toBool(),
            QString::fromLatin1(c.status) != QLatin1String("Playing"));
        // The list marks an entry by writing "==> " into its text, which has to go before the rest
        // can serve as a path.
        const QString url = c.playing < 0
            ? QString()
            : QUrl::fromLocalFile(rig.entry(c.playing).remove(QStringLiteral("==> "))).toString();
        EXPECT_EQ(urlOf(after.value(QStringLiteral("Metadata"))), url);
        if (c.playing >= 0) {
            EXPECT_EQ(after.value(QStringLiteral("Metadata"))
                          .toMap()
                          .value(QStringLiteral("mpris:length"))
                          .toLongLong(),
                100'000'000);
        }

        // Each property that changed is signalled with its new value, and no other.
        QStringList changedNames;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            // Position is left out because it moves on as the track plays, and MPRIS does not
            // announce it through PropertiesChanged.
            if (it.key() != QLatin1String("Position") && before.value(it.key()) != it.value()) {
                changedNames << it.key();
            }
        }
        EXPECT_TRUE(client.waitForChanges(changedNames)) << changedNames.join(", ").toStdString();
        const QVariantMap signalled = client.takeChanges();
        // Both lists come from maps sorted by key, so the joined names can be compared directly,
        // and an extra signalled property fails here too.
        EXPECT_EQ(signalled.keys().join(QStringLiteral(", ")).toStdString(),
            changedNames.join(QStringLiteral(", ")).toStdString());
        for (const QString &name : changedNames) {
            SCOPED_TRACE(name.toStdString());
            // A map turns into an empty string, so comparing Metadata by toString would prove
            // nothing; its URL is compared instead.
            if (name == QLatin1String("Metadata")) {
                EXPECT_EQ(urlOf(signalled.value(name)), url);
            } else {
                EXPECT_EQ(signalled.value(name).toString().toStdString(),
                    after.value(name).toString().toStdString());
            }
        }
        // Left to the window, the service would go after `pause`, which its hook points to,
        // because locals are destroyed in reverse order.
        delete service;
    }
}

TEST_F(MediaPlayer2Test, WithoutThePanelsPauseHookPlayPauseWhilePlayingChangesNothing)
{
    FakePause unused;
    // This FakePause only fills the parameter. No setPauseHook is called, so the service has no
    // way to pause.
    bringTo(m_rig, Start::Playing, unused, m_service);
    const Outcome before = outcomeOf(m_rig);
    // Both methods still answer with a normal reply, not an error, though nothing happens.
    EXPECT_EQ(m_client->player(QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_client->player(QStringLiteral("Pause")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(outcomeOf(m_rig) == before);
    const QVariantMap after = m_client->properties();
    EXPECT_EQ(after.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    // Without a hook CanPause is false even while playing, unlike in the method table, where the
    // hook makes it true.
    EXPECT_FALSE(after.value(QStringLiteral("CanPause")).toBool());
}

TEST_F(MediaPlayer2Test, VolumeIsTheMasterSliderBothWays)
{
    // From the desktop: the slider moves and the level is applied as a user's move applies it.
    const QStringList levelsBefore = m_rig.volume().levels();
    // Set takes its value as a D-Bus variant, hence the QDBusVariant around the number.
    EXPECT_EQ(m_client
                  ->call(kProperties, QStringLiteral("Set"),
                      {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.5))})
                  .type(),
        QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_rig.window().Slider5->value(), 5);
    // Exactly one more level is applied: a slider that moved without applying it, or applied it
    // twice, fails here.
    EXPECT_EQ(m_rig.volume().levels().size(), levelsBefore.size() + 1);
    EXPECT_DOUBLE_EQ(m_client->properties().value(QStringLiteral("Volume")).toDouble(), 0.5);
    // Drops what the Set signalled, so that the wait below is for the change made by the key.
    m_client->takeChanges();

    // From the user: the property follows and is signalled.
    QTest::keyClick(m_rig.window().Slider5, Qt::Key_Right);
    EXPECT_EQ(m_rig.window().Slider5->value(), 6);
    ASSERT_TRUE(m_client->waitForChanges({QStringLiteral("Volume")}));
    EXPECT_DOUBLE_EQ(m_client->takeChanges().value(QStringLiteral("Volume")).toDouble(), 0.6);

    struct Given
    {
        double volume;
        int slider;
    };
    // Volume 0 to 1 maps to slider 0 to 10, rounded to the nearest step: 0.26 gives 2.6 and so 3,
    // 0.04 gives 0.4 and so 0. The rows run in order on one slider, and NaN is tried after 3 and
    // after 10, so a fixed fallback value could not pass both.
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // Levels beyond any int the slider's steps fit in are held to its ends all the same; a NaN
    // leaves the slider where the row before it put it.
    constexpr Given kGiven[] = {{0.0, 0}, {1.0, 10}, {0.04, 0}, {0.26, 3}, {-3.0, 0}, {7.5, 10},
        {1e300, 10}, {3e9, 10}, {-3e9, 0}, {-1e300, 0}, {kInfinity, 10}, {-kInfinity, 0}, {0.26, 3},
        {kNaN, 3}, {1.0, 10}, {kNaN, 10}};
    for (const Given &g : kGiven) {
        SCOPED_TRACE(g.volume);
        m_client->call(kProperties, QStringLiteral("Set"),
            {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(g.volume))});
        EXPECT_EQ(m_rig.window().Slider5->value(), g.slider);
    }
}

TEST_F(MediaPlayer2Test, OpenUriAppendsALocalFileAndRefusesTheRest)
{
    QTemporaryDir folder;
    const QString song = folder.filePath(QStringLiteral("song one.wav"));
    QFile file(song);
    // The file stays empty, so OpenUri has to accept it for being there, whatever its content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Uri
    {
        QString uri;
        bool taken;
    };
    // A file URL and a plain path both count as local. Another scheme, a missing file, a folder
    // and an empty string are refused.
    const Uri kUris[] = {
        {QUrl::fromLocalFile(song).toString(), true},
        {song, true},
        {QStringLiteral("http://example.invalid/song.mp3"), false},
        {QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.wav"))).toString(), false},
        {QUrl::fromLocalFile(folder.path()).toString(), false},
        {QString(), false},
    };
    QStringList expected;
    for (const Uri &u : kUris) {
        SCOPED_TRACE(u.uri.toStdString());
        const QDBusMessage reply = m_client->player(QStringLiteral("OpenUri"), {u.uri});
        // A refusal reaches the caller as a D-Bus error, not as a silent success.
        EXPECT_EQ(reply.type(), u.taken ? QDBusMessage::ReplyMessage : QDBusMessage::ErrorMessage);
        if (u.taken) {
            // The list shows the plain path whichever form was sent, and the same file sent twice
            // gives two entries.
            expected << song;
        }
        EXPECT_EQ(m_rig.entries(), expected);
    }
    // Appending never disturbs what plays.
    EXPECT_TRUE(m_rig.inStoppedState());
}

TEST_F(MediaPlayer2Test, TheEnginesStepsAreSignalled)
{
    m_rig.add(QStringLiteral("only.mp3"), 5);
    m_rig.window().Изображение5_Click();
    // The play command was called on the window directly, so the service is refreshed by hand
    // here, and its signals are then waited for and dropped. No refresh follows: the stop below
    // has to be noticed without one.
    m_service->refresh();
    ASSERT_TRUE(m_client->waitForChanges({QStringLiteral("Metadata")}));
    m_client->takeChanges();
    // The track ends, and a tick after it the engine stops the player.
    for (int second = 0; second < 20 && !m_rig.inStoppedState(); ++second) {
        m_rig.secondThenTick();
    }
    ASSERT_TRUE(m_rig.inStoppedState());
    ASSERT_TRUE(m_client->waitForChanges({QStringLiteral("PlaybackStatus")}));
    EXPECT_EQ(m_client->changes().value(QStringLiteral("PlaybackStatus")).toString(),
        QStringLiteral("Stopped"));
}

TEST_F(MediaPlayer2Test, TheTitleComesFromTheTagsElseFromTheFileName)
{
    // Set before bringTo starts the first track. An empty title means no tag, so a.mp3 falls back
    // to its file name while b.mp3 gets "Bee".
    m_service->setTitleReader([](const QString &path) {
        return path.endsWith(QLatin1String("b.mp3")) ? QStringLiteral("Bee") : QString();
    });
    FakePause unused;
    bringTo(m_rig, Start::Playing, unused, m_service);
    const auto title = [this] {
        return m_client->properties()
            .value(QStringLiteral("Metadata"))
            .toMap()
            .value(QStringLiteral("xesam:title"))
            .toString();
    };
    EXPECT_EQ(title(), QStringLiteral("a.mp3"));
    m_client->player(QStringLiteral("Next"));
    EXPECT_EQ(title(), QStringLiteral("Bee"));
}

TEST_F(MediaPlayer2Test, TheRootInterfaceNamesThePlayerAndQuitRunsTheExitCommand)
{
    const QVariantMap root = m_client->properties(kRoot);
    EXPECT_EQ(root.value(QStringLiteral("Identity")).toString(), QStringLiteral("Velodeck lite"));
    EXPECT_EQ(root.value(QStringLiteral("DesktopEntry")).toString(), QStringLiteral("velodeck"));
    EXPECT_TRUE(root.value(QStringLiteral("CanQuit")).toBool());
    EXPECT_EQ(root.value(QStringLiteral("SupportedUriSchemes")).toStringList(),
        QStringList {QStringLiteral("file")});

    int quits = 0;
    // Stands in for the real exit command, so the test process lives on and can count the calls.
    m_service->setQuitAction([&quits] { ++quits; });
    EXPECT_EQ(m_client->call(kRoot, QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
    // The action may run after the reply has been sent, so the event loop gets up to 100 turns of
    // 10 ms, about a second, and stops waiting once it has run.
    for (int turn = 0; turn < 100 && quits == 0; ++turn) {
        QTest::qWait(10);
    }
    EXPECT_EQ(quits, 1);
}

TEST_F(MediaPlayer2Test, ASecondPlayerFindsTheNameTaken)
{
    WindowRig other;
    // This one lives on the stack and is declared after its window, so it is destroyed first and
    // the window does not delete it a second time.
    MediaPlayer2Service second(other.window(), m_bus.connect(QStringLiteral("second")));
    EXPECT_FALSE(second.publish());
    // The first one still answers.
    EXPECT_EQ(m_client->properties(kRoot).value(QStringLiteral("Identity")).toString(),
        QStringLiteral("Velodeck lite"));
}

TEST(MediaPlayer2NoBus, APlayerWithoutABusRunsWithoutIt)
{
    WindowRig rig;
    // No connection was opened under this name, so Qt gives a disconnected one. The test uses no
    // fixture and therefore needs no private bus.
    MediaPlayer2Service service(rig.window(), QDBusConnection(QStringLiteral("not connected")));
    EXPECT_FALSE(service.publish());
    rig.add(QStringLiteral("a.mp3"), 10);
    service.play();
    EXPECT_TRUE(rig.inPlayingState());
    // With no bus to ask, the state is read from the service itself, which must follow the window
    // all the same.
    EXPECT_EQ(service.playbackStatus(), QStringLiteral("Playing"));
}

} // namespace

#include "MediaPlayer2Test.moc"
