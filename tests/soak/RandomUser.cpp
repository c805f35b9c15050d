#include "RandomUser.h"

#include "SoakSession.h"
#include "WindowRig.h"

#include <array>
#include <cmath>

namespace {

// What the user does, and how often, in the two transport states.
enum Kind {
    kTick,
    kSecond,
    kShortWait,
    kLongWait,
    kWaitForEnd,
    kWaitForFade,
    kAddNew,
    kAddAgain,
    kAddUnplayable,
    kCancelAdd,
    kRemove,
    kClear,
    kSelect,
    kPlay,
    kStop,
    kNext,
    kPrevious,
    kType,
    kStep,
    kMasterKey,
    kPanelPlay,
    kPanelPause,
    kPanelStop,
    kPanelSeek,
    kKinds,
};

struct Weight
{
    double stopped;
    double playing;
};

constexpr std::array<Weight, kKinds> kWeights = {{
    {28, 28}, // tick
    {12, 12}, // a second passes
    {5, 5}, // a shorter or longer wait
    {1, 1}, // a long wait
    {0.5, 4}, // until a deck reaches its end
    {0.3, 3}, // until the current deck's fade is due
    {5, 5}, // Add a new file
    {1, 1}, // Add a file already added
    {1.5, 1.5}, // Add a file no deck can play
    {0.5, 0.5}, // Add, cancelled
    {2.5, 2.5}, // Remove
    {0.4, 0.4}, // Clear
    {3.5, 3.5}, // a click in the list
    {5, 0.5}, // Play
    {0.3, 1.5}, // Stop
    {0.3, 1.5}, // Next
    {0.3, 1.2}, // Previous
    {4, 0.3}, // type into the length box
    {1, 0.2}, // the length box's arrows
    {0.6, 0.6}, // a key on the master slider
    {0.6, 0.4}, // the deck panel's play
    {0.2, 1}, // the deck panel's pause
    {0.2, 0.4}, // the deck panel's stop
    {0.2, 0.8}, // the deck panel's seek bar
}};

// How often a button command comes as a double click.
constexpr double kDoubleClickChance = 0.15;

constexpr int kCrowdedList = 40;

bool isCommand(int kind)
{
    return kind >= kAddNew && kind <= kPrevious;
}

// Texts a user may type or paste: odd ones more than ordinary ones.
const char *const kOddTexts[] = {"", " ", "0", "-0", "-5", "-0.5", "25", "10", "32", "0.5", "1",
    "3", "7.5", "100", "999", "1000", "1E400", "-1E400", "1e308", "1E-400", "4.9E-324", "1e-320",
    "&H7FFFFFFF", "&HFFFFFFFF", "&H10", "&h1f", "&O777", "&", "&Q1", "12,5", "1 2", "\t\n", "\r5",
    "abc", ".", "1.5.5", "999999999999999999999", "NaN", "inf", "-inf", "0x10", "1E", "25 x",
    "\xd9\xa3", "\xef\xbc\x91\xef\xbc\x92", "2.5E+1", "+25", "- 7", " 2 5 ", "0.0000001", "1e-5",
    "5e-324", "112,5", "0,25", "-1e-400", "++5", "--5", "1e+", "e5", ".5", "5."};

const char kJunk[] = "0123456789.-+eE,& HhOo\tx";

} // namespace

RandomUser::RandomUser(quint64 seed)
    : m_random(seed)
{ }

SoakEvent RandomUser::next(SoakSession &session)
{
    const bool playing = session.isPlaying();
    const bool lastSecond = playing && session.rig().window().filnum > session.count();
    const bool fading = playing && session.rig().window().incrmode == 1;
    std::array<double, kKinds> weights {};
    double total = 0;
    for (int kind = 0; kind < kKinds; ++kind) {
        double w = playing ? kWeights[kind].playing : kWeights[kind].stopped;
        if (kind == kAddNew && session.count() >= kCrowdedList) {
            w /= 5;
        }
        if (kind == kAddAgain && m_added.empty()) {
            w = 0;
        }
        // The second between the end of the last track and the engine's Stop is where commands
        // meet a marker that is not where they look for it.
        if (lastSecond && isCommand(kind)) {
            w *= 4;
        }
        // During a fade the incoming entry is the one whose removal the engine must survive.
        if (fading && (kind == kSelect || kind == kRemove)) {
            w *= 3;
        }
        weights[kind] = w;
        total += w;
    }
    double pick = m_random.between(0, total);
    int kind = 0;
    while (kind < kKinds - 1 && pick >= weights[kind]) {
        pick -= weights[kind];
        ++kind;
    }

    switch (kind) {
    case kTick:
    case kSecond:
    case kShortWait:
    case kLongWait:
    case kWaitForEnd:
    case kWaitForFade:
        return timeEvent(kind);
    case kAddNew:
    case kAddAgain:
    case kAddUnplayable:
    case kCancelAdd:
        return addEvent(kind);
    case kRemove:
        return buttonEvent(Action::Remove);
    case kClear:
        return buttonEvent(Action::Clear);
    case kSelect:
        return selectEvent(session);
    case kPlay:
        return buttonEvent(Action::Play);
    case kStop:
        return buttonEvent(Action::Stop);
    case kNext:
        return buttonEvent(Action::Next);
    case kPrevious:
        return buttonEvent(Action::Previous);
    case kType:
        return typeEvent();
    case kStep:
        return stepEvent();
    case kPanelPlay:
        return makeEvent(Action::PanelPlay);
    case kPanelPause:
        return makeEvent(Action::PanelPause);
    case kPanelStop:
        return makeEvent(Action::PanelStop);
    case kPanelSeek:
        return makeEvent(Action::PanelSeek, std::round(m_random.unit() * 1000) / 1000);
    default:
        return masterKeyEvent();
    }
}

SoakEvent RandomUser::buttonEvent(Action action)
{
    SoakEvent event = makeEvent(action);
    event.twice = m_random.chance(kDoubleClickChance);
    return event;
}

SoakEvent RandomUser::timeEvent(int kind)
{
    switch (kind) {
    case kTick:
        return makeEvent(Action::Tick);
    case kSecond:
        return makeEvent(Action::Advance, 1.0);
    case kShortWait: {
        constexpr double kSteps[] = {0.5, 0.25, 0.1, 0.001, 2, 1.5};
        const int choice = m_random.below(int(std::size(kSteps)) + 1);
        const double seconds
            = choice < int(std::size(kSteps)) ? kSteps[choice] : m_random.between(0, 2);
        return makeEvent(Action::Advance, seconds);
    }
    case kLongWait:
        return makeEvent(Action::Advance, std::round(m_random.between(0, 120) * 1000) / 1000);
    case kWaitForEnd: {
        constexpr int kRoles[] = {kCurrentDeck, kCurrentDeck, kCurrentDeck, kCurrentDeck,
            kOtherDeck, kOtherDeck, kDeck1, kDeck2};
        SoakEvent event = makeEvent(Action::AdvanceToEnd);
        event.deck = kRoles[m_random.below(int(std::size(kRoles)))];
        return event;
    }
    default: {
        constexpr double kOffsets[] = {0, 0, 0.5, -0.5, 1};
        const int choice = m_random.below(int(std::size(kOffsets)) + 1);
        const double offset = choice < int(std::size(kOffsets))
            ? kOffsets[choice]
            : std::round(m_random.between(-2, 3) * 100) / 100;
        return makeEvent(Action::AdvanceToFade, offset);
    }
    }
}

QString RandomUser::newName()
{
    const int k = m_names++;
    switch (m_random.below(20)) {
    case 0:
    case 1:
        return QStringLiteral("Музыка/песня %1.Mp3").arg(k);
    case 2:
    case 3:
        return QStringLiteral("with space/take %1.wav").arg(k);
    case 4:
        // A file name may hold the marker's text; only the front of an entry is the marker.
        return QStringLiteral("==> odd/%1.mp3").arg(k);
    case 5:
        return QStringLiteral("lists/l%1.m3u").arg(k);
    case 6:
        return QStringLiteral("x%1").arg(k);
    case 7:
        return QStringLiteral("deep/%1/t%2.mp3").arg(QString(200, QLatin1Char('d'))).arg(k);
    default:
        return QStringLiteral("t%1.mp3").arg(k);
    }
}

double RandomUser::trackSeconds()
{
    // Ends of the range, halves and doubles of the usual lengths, and a spread in between.
    constexpr double kSpecial[] = {0.5, 1, 1.5, 2, 12.5, 25, 49.5, 50, 50.5, 60, 900};
    const double r = m_random.unit();
    double seconds = 0;
    if (r < 0.12) {
        return kSpecial[m_random.below(int(std::size(kSpecial)))];
    } else if (r < 0.45) {
        seconds = m_random.between(0.5, 10);
    } else if (r < 0.8) {
        seconds = m_random.between(10, 120);
    } else {
        seconds = m_random.between(120, 900);
    }
    return std::max(0.5, std::round(seconds * 1000) / 1000);
}

SoakEvent RandomUser::addEvent(int kind)
{
    if (kind == kCancelAdd) {
        return buttonEvent(Action::CancelAdd);
    }
    Added added;
    if (kind == kAddAgain) {
        added = m_added[size_t(m_random.below(int(m_added.size())))];
    } else {
        added = {newName(), kind == kAddUnplayable ? 0.0 : trackSeconds()};
        m_added.push_back(added);
    }
    SoakEvent event = buttonEvent(added.seconds > 0 ? Action::AddTrack : Action::AddUnplayable);
    event.seconds = added.seconds;
    event.text = added.name;
    return event;
}

SoakEvent RandomUser::selectEvent(SoakSession &session)
{
    // Rows that matter more than others: the playing entry, the incoming one, the last.
    const int entries = session.count();
    const auto filnum = int(session.rig().window().filnum.value());
    // The entry the other deck fades in, past the ones passed over.
    const auto incoming = int(filnum + session.rig().window().skipped);
    SoakEvent event = makeEvent(Action::Select);
    switch (m_random.below(10)) {
    case 0:
    case 1:
        event.index = filnum - 1;
        break;
    case 2:
        event.index = session.rig().window().incrmode == 1 ? incoming : filnum;
        break;
    case 3:
        event.index = incoming;
        break;
    case 4:
        event.index = entries - 1;
        break;
    case 5:
        event.index = -1;
        break;
    default:
        event.index = m_random.below(entries + 1) - 1;
    }
    event.index = std::clamp(event.index, -1, entries - 1);
    return event;
}

QString RandomUser::lengthText()
{
    const double r = m_random.unit();
    if (r < 0.35) {
        return QString::number(m_random.below(121));
    }
    if (r < 0.5) {
        return QStringLiteral("%1.%2").arg(m_random.below(60)).arg(m_random.below(100));
    }
    if (r < 0.65) {
        QString junk;
        const int size = m_random.below(11);
        for (int i = 0; i < size; ++i) {
            junk += QLatin1Char(kJunk[m_random.below(int(sizeof kJunk) - 1)]);
        }
        return junk;
    }
    if (r < 0.67) {
        return QStringLiteral("&H") + QString(300, QLatin1Char('F'));
    }
    if (r < 0.69) {
        return QString(400, QLatin1Char('9'));
    }
    return QString::fromUtf8(kOddTexts[m_random.below(int(std::size(kOddTexts)))]);
}

SoakEvent RandomUser::typeEvent()
{
    SoakEvent event = makeEvent(Action::TypeLength);
    event.text = lengthText();
    event.index = m_random.below(2);
    return event;
}

SoakEvent RandomUser::stepEvent()
{
    SoakEvent event = makeEvent(Action::StepLength);
    event.index = m_random.chance(0.5) ? 1 : -1;
    event.deck = m_random.below(2);
    return event;
}

SoakEvent RandomUser::masterKeyEvent()
{
    constexpr int kKeys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp,
        Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End, Qt::Key_A, Qt::Key_Space};
    SoakEvent event = makeEvent(Action::MasterKey);
    event.index = kKeys[m_random.below(int(std::size(kKeys)))];
    return event;
}
