// The carried song: midi2cmf's refusals, the layout of the built song.cmf,
// and the song read back by a CMF reader of its own against the MIDI file
// it was made from.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loader_files.h"

using namespace loader_files;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The order is the instrument number: entry i is record i of the song's instrument table.
const char* const instrument_names[9] = {"00-lead.sbi",       "01-bell.sbi",  "02-pad.sbi",
                                         "03-bass.sbi",       "04-bass-drum.sbi", "05-snare.sbi",
                                         "06-tom.sbi",        "07-top-cymbal.sbi", "08-hi-hat.sbi"};

std::string instrument_path(int i) { return std::string(LOADER_SOURCE_DIR "/content/") + instrument_names[i]; }

// Appends v as a MIDI variable-length number: seven bits a byte, highest group first. 135 is split
// into 01 and 07 and written as 81 07.
void put_number(Bytes& out, uint32_t v)
{
    // The do-while runs at least once, so 0 still gives one byte, 00.
    Bytes groups;
    do
        groups.insert(groups.begin(), uint8_t(v & 0x7F));
    while (v >>= 7);
    // Bit 7 says that another byte follows, so the last group goes without it.
    for (size_t i = 0; i + 1 < groups.size(); ++i)
        groups[i] |= 0x80;
    out.insert(out.end(), groups.begin(), groups.end());
}

// The reverse of put_number: 81 07 gives 1 << 7 | 7 = 135. It leaves `at` on the byte after the
// number, and at() throws if the data ends inside it.
uint32_t read_number(const Bytes& v, size_t& at)
{
    uint32_t n = 0;
    uint8_t b;
    do {
        b = v.at(at++);
        n = n << 7 | (b & 0x7F);
    } while (b & 0x80);
    return n;
}

// A note as it sounds: channel, pitch, start and end. Times in clock ticks
// of the CMF song (96 a second), fractional where they come from MIDI.
struct Sounded {
    int channel, pitch, velocity;
    // Until a note is closed its end is 0; the readers below fill it in when they move the note
    // from `open` to `notes`.
    double start, end;
};

// ---- A CMF music block read by itself ----

struct CmfMusic {
    std::vector<Sounded> notes;
    std::vector<std::pair<double, int>> programs[16];  // (time, instrument)
    // Stays -1 if rhythm mode is never switched on; later switches do not change it.
    int rhythm_mode_at = -1;                           // tick of controller 67h = 1
    size_t end_of_track = 0;                           // offset of FF 2F 00
    double end = 0;
    int max_melodic = 0;  // most melodic notes sounding at once
    // Empty when nothing was wrong. Most checks overwrite it, so it names one fault and not a
    // list.
    std::string fault;
};

// Walks the events from offset `from` up to FF 2F or the end of the data. If no end of track is
// met, end_of_track stays 0.
CmfMusic read_cmf(const Bytes& song, size_t from)
{
    CmfMusic music;
    std::vector<Sounded> open;
    long now = 0;
    uint8_t status = 0;
    size_t at = from;
    while (at < song.size()) {
        // Each event carries the time since the one before it, so the sum is the absolute clock
        // tick.
        now += read_number(song, at);
        // Running status: a byte below 80h is already data, and the event reuses the last status
        // byte.
        if (song.at(at) & 0x80)
            status = song[at++];
        if (status == 0xFF) {
            // The status byte has just been read, so this is the offset of the FF itself. Clearing
            // the status below keeps FF from being carried on as running status, which would make
            // this offset wrong.
            const size_t event = at - 1;
            const uint8_t type = song.at(at++);
            // The right side is evaluated first, so `at` is already past the length bytes when the
            // length is added.
            at += read_number(song, at);
            status = 0;
            if (type == 0x2F) {
                music.end_of_track = event;
                break;
            }
            continue;
        }
        const int kind = status >> 4, channel = status & 0x0F;
        // Program change and channel pressure have one data byte; reading a second would put every
        // later event out of step.
        const int data1 = song.at(at++), data2 = (kind == 0xC || kind == 0xD) ? 0 : song.at(at++);
        if (kind == 0x9 || kind == 0x8) {
            // Any note event for a pitch already sounding on its channel ends that note, a new
            // strike included. A strike then opens its own note below, so a repeated note becomes
            // two entries.
            auto same = std::find_if(open.begin(), open.end(),
                                     [&](const Sounded& n) { return n.channel == channel && n.pitch == data1; });
            if (same != open.end()) {
                same->end = now;
                music.notes.push_back(*same);
                open.erase(same);
            } else if (kind == 0x8 || data2 == 0) {
                music.fault = "a note-off for a note that does not sound";
            }
            // Note-offs are expected as 9xh with velocity 0. An 8xh still closes its note above,
            // but it counts as a fault unless one is already noted.
            if (kind == 0x8 && music.fault.empty())
                music.fault = "an 8xh note-off";
            if (kind == 0x9 && data2 > 0) {
                // Channels 11 to 15 are the rhythm channels, and each may hold one note at a time.
                // A repeat of the same pitch has been closed above and does not count against
                // this.
                if (channel >= 11 && std::any_of(open.begin(), open.end(),
                                                 [&](const Sounded& n) { return n.channel == channel; }))
                    music.fault = "two notes at once on rhythm channel " + std::to_string(channel);
                open.push_back({channel, data1, data2, double(now), 0});
                // Counted after the push, so the new note is included. Channels 0 to 4 are the
                // melodic ones.
                music.max_melodic = std::max(music.max_melodic, int(std::count_if(open.begin(), open.end(), [](const Sounded& n) {
                                                                    return n.channel <= 4;
                                                                })));
            }
        } else if (kind == 0xC) {
            music.programs[channel].push_back({double(now), data1});
        } else if (kind == 0xB && data1 == 0x67 && data2 == 1 && music.rhythm_mode_at < 0) {
            music.rhythm_mode_at = int(now);
        }
    }
    if (!open.empty())
        music.fault = "notes still sounding at the end of track";
    music.end = double(now);
    return music;
}

// ---- A MIDI file read by itself: every track, through its tempo map ----

struct MidiSong {
    std::vector<Sounded> notes;
    std::vector<std::pair<double, int>> programs[16];
    double end = 0;
};

// Gathers the channel events of all tracks with their MIDI ticks, then converts them to clock
// ticks once the whole tempo map is known, because a tempo change in one track applies to the
// others as well.
MidiSong read_midi(const Bytes& midi)
{
    // Reads n bytes at `at` as a big-endian number.
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | midi.at(at + i);
        return v;
    };
    // MIDI ticks in a quarter note; the tempo below is microseconds in a quarter note.
    const uint32_t division = be(12, 2);
    struct Raw {
        uint64_t tick;
        int kind, channel, data1, data2;
    };
    std::vector<Raw> raw;
    std::vector<std::pair<uint64_t, uint32_t>> tempos;
    uint64_t end = 0;
    // Starts behind the header chunk, whose length is read and not assumed, and steps from chunk
    // to chunk by their lengths. Chunks other than MTrk are passed over.
    for (size_t chunk = 8 + be(4, 4); chunk + 8 <= midi.size(); chunk += 8 + be(chunk + 4, 4)) {
        if (std::memcmp(&midi[chunk], "MTrk", 4) != 0)
            continue;
        size_t at = chunk + 8;
        const size_t stop = at + be(chunk + 4, 4);
        // Every track counts its time from 0 and has its own running status.
        uint64_t tick = 0;
        uint8_t status = 0;
        while (at < stop) {
            tick += read_number(midi, at);
            if (midi[at] & 0x80)
                status = midi[at++];
            // System exclusive events also carry a length and are skipped like meta events. Their
            // type is set to 0 so that they match neither the tempo nor the end-of-track test.
            if (status == 0xFF || status == 0xF0 || status == 0xF7) {
                const uint8_t type = status == 0xFF ? midi[at++] : 0;
                const uint32_t length = read_number(midi, at);
                if (status == 0xFF && type == 0x51)
                    tempos.push_back({tick, be(at, 3)});
                at += length;
                status = 0;
                if (type == 0x2F)
                    break;
                continue;
            }
            const int kind = status >> 4;
            const int data1 = midi[at++], data2 = (kind == 0xC || kind == 0xD) ? 0 : midi[at++];
            raw.push_back({tick, kind, status & 0x0F, data1, data2});
        }
        // The song ends with the track that ends last.
        end = std::max(end, tick);
    }
    // ticks() stops at the first change that is not before its time, so the changes must be in
    // order of time.
    std::stable_sort(tempos.begin(), tempos.end());
    // Adds up the stretches between tempo changes before t, then the rest at the tempo in force.
    // At division 45 and 468,750 us, tick 45 is 0.46875 s, which is clock tick 45.
    auto ticks = [&](uint64_t t) {  // MIDI tick to clock ticks at 96 a second
        double seconds = 0;
        uint64_t from = 0;
        // 120 quarters a minute, the MIDI default until the first tempo event.
        uint32_t tempo = 500000;
        for (auto [at, value] : tempos) {
            if (at >= t)
                break;
            seconds += double(at - from) * tempo / division / 1e6;
            from = at;
            tempo = value;
        }
        return (seconds + double(t - from) * tempo / division / 1e6) * 96;
    };
    // Stable, so events on one tick keep their order in the file. A note-off followed at once by a
    // strike of the same pitch must not change places with it, or the new note would be closed
    // with no length.
    std::stable_sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) { return a.tick < b.tick; });
    MidiSong song;
    std::vector<Sounded> open;
    for (const Raw& e : raw) {
        if (e.kind == 0xC)
            song.programs[e.channel].push_back({ticks(e.tick), e.data1});
        if (e.kind != 0x8 && e.kind != 0x9)
            continue;
        // Notes are paired as in read_cmf, so both lists split repeated notes alike. Here a
        // note-off may be 8xh or 9xh with velocity 0, and one without a sounding note is ignored.
        auto same = std::find_if(open.begin(), open.end(),
                                 [&](const Sounded& n) { return n.channel == e.channel && n.pitch == e.data1; });
        if (same != open.end()) {
            same->end = ticks(e.tick);
            song.notes.push_back(*same);
            open.erase(same);
        }
        if (e.kind == 0x9 && e.data2 > 0)
            open.push_back({e.channel, e.data1, e.data2, ticks(e.tick), 0});
    }
    song.end = ticks(end);
    return song;
}

// ---- A small MIDI file writer for the fixtures: format 0, one track ----

struct MidiEvent {
    // MIDI ticks since the event before; `bytes` is the whole event, status byte included.
    uint32_t delta;
    Bytes bytes;
};

// Division 45 and 128 BPM: a MIDI tick is a clock tick of the song.
Bytes midi_file(const std::vector<MidiEvent>& events)
{
    Bytes track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0x27, 0x0E};  // 468,750 us a quarter
    for (const MidiEvent& e : events) {
        put_number(track, e.delta);
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    // A header of 6 bytes: format 0, one track, division 45. The track's length follows MTrk as
    // four big-endian bytes, and it is known only now that the track is complete.
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 45, 'M', 'T', 'r', 'k'};
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(uint8_t(track.size() >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// n quarter notes of middle C on channel 0, and `long_rests` of them after
// a rest of three quarters, whose delta takes two bytes.
Bytes quarter_notes(int n, int long_rests)
{
    // The program change comes first because the tool refuses notes on a channel without an
    // instrument.
    std::vector<MidiEvent> events = {{0, {0xC0, 0x00}}};
    for (int i = 0; i < n; ++i) {
        // A delta of 135 is written as 81 07 and one of 0 as 00, so each long rest makes the music
        // one byte longer. This lets a test reach an exact size.
        events.push_back({i < long_rests ? 135u : 0u, {0x90, 60, 100}});
        events.push_back({45, {0x80, 60, 0}});
    }
    return midi_file(events);
}

class Midi2cmf : public ::testing::Test {
protected:
    // A directory for each test, so that the tests do not overwrite each other's song.cmf and
    // stderr.txt.
    fs::path dir = fs::path(LOADER_TESTS_DIR) / "midi2cmf_fixtures" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string error;

    void SetUp() override
    {
        // Leftovers of an earlier run would otherwise spoil the check that a refusal leaves no
        // song.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    std::string write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = (dir / name).string();
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the tool reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    std::vector<std::string> instruments() const
    {
        std::vector<std::string> files;
        for (int i = 0; i < 9; ++i)
            files.push_back(instrument_path(i));
        return files;
    }

    // Runs the tool; its exit status, and what it said on stderr in `error`.
    int run(const std::string& midi, const std::vector<std::string>& sbi)
    {
        std::string command = LOADER_BUILD_DIR "/tools/midi2cmf " + (dir / "song.cmf").string() + " " + midi;
        for (const std::string& f : sbi)
            command += " " + f;
        command += " >/dev/null 2>" + (dir / "stderr.txt").string();
        const int status = std::system(command.c_str());
        std::ifstream in(dir / "stderr.txt");
        error.assign(std::istreambuf_iterator<char>(in), {});
        // -1 stands for a tool that did not exit by itself, for instance one ended by a signal. It
        // matches neither the 0 nor the 1 that the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// ---- The refusals ----

struct Refusal {
    const char* what;
    Bytes midi;
    const char* fault;
};

TEST_F(Midi2cmf, RefusesBadSongsNamingTheFileAndTheFault)
{
    // Channels are counted from 0 in the messages, so status C9h, General MIDI's channel 10, is
    // reported as 9. The last case is too long by one byte: 9 + 6 * 1001 + 3 = 6,018 with room for
    // 6,017.
    const Refusal cases[] = {
        {"not MIDI", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E', 0, 0}, "not a standard MIDI file"},
        {"channel 7", midi_file({{0, {0xC7, 0}}, {0, {0x97, 60, 100}}, {45, {0x97, 60, 0}}}), "channel 7"},
        {"channel 10 (GM drums)", midi_file({{0, {0xC9, 0}}, {0, {0x99, 36, 100}}, {45, {0x89, 36, 0}}}),
         "channel 9"},
        {"no program change", midi_file({{0, {0x90, 60, 100}}, {45, {0x80, 60, 0}}}), "instruments missing"},
        {"instrument 9 of 0..8", midi_file({{0, {0xC1, 9}}, {0, {0x91, 60, 100}}, {45, {0x81, 60, 0}}}),
         "instruments missing"},
        {"too long", quarter_notes(1001, 3), "too long"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string midi = write("bad.mid", c.midi);
        EXPECT_EQ(run(midi, instruments()), 1);
        EXPECT_NE(error.find(midi + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(dir / "song.cmf")) << "no song is left behind";
    }
}

TEST_F(Midi2cmf, RefusesMissingAndBrokenInstruments)
{
    // A song that is fine by itself, so only the instruments can cause the refusal.
    const std::string midi = write("good.mid", quarter_notes(4, 0));
    std::vector<std::string> eight = instruments();
    eight.pop_back();
    EXPECT_EQ(run(midi, eight), 1);
    EXPECT_NE(error.find("instruments missing: 8 SBI files given, 9 needed"), std::string::npos) << error;

    // Each broken file has one fault: the first is long enough but has the wrong signature, the
    // second has the right signature but ends before byte 47, where the sound data ends.
    Bytes not_sbi(52, 0);
    std::memcpy(not_sbi.data(), "IBK\x1A", 4);
    Bytes short_sbi(40, 0);
    std::memcpy(short_sbi.data(), "SBI\x1A", 4);
    const struct {
        const char* name;
        Bytes bytes;
        const char* fault;
    } broken[] = {{"ibk.sbi", not_sbi, "not an SBI instrument"}, {"short.sbi", short_sbi, "SBI instrument cut short"}};
    for (const auto& b : broken) {
        std::vector<std::string> sbi = instruments();
        sbi[4] = write(b.name, b.bytes);
        EXPECT_EQ(run(midi, sbi), 1);
        EXPECT_NE(error.find(sbi[4] + ": " + b.fault), std::string::npos) << error;
    }
}

// ---- The fixed layout, for any length of music that fits ----

void expect_carried_layout(const Bytes& song)
{
    // The fixed offsets below are read without bounds checks, so a wrong size must stop here.
    // ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(song.size(), 6272u);
    EXPECT_EQ(std::string(song.begin(), song.begin() + 4), "CTMF");
    const struct {
        const char* field;
        size_t at;
        uint16_t value;
    } header[] = {
        {"version", 0x04, 0x0101},          {"instrument_offset", 0x06, 0x0028}, {"music_offset", 0x08, 0x00B8},
        {"ticks_per_quarter", 0x0A, 45},    {"clock_ticks_per_second", 0x0C, 96}, {"title_offset", 0x0E, 0},
        {"composer_offset", 0x10, 0},       {"remarks_offset", 0x12, 0},         {"instrument_count", 0x24, 9},
        {"basic_tempo", 0x26, 0x0080},
    };
    for (const auto& h : header)
        EXPECT_EQ(le16(song, h.at), h.value) << h.field;
    // Channels 0 to 4 are melodic and 11 to 15 are rhythm; 5 to 10 must be marked unused.
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(song[0x14 + channel], (channel <= 4 || channel >= 11) ? 1 : 0) << "channel_in_use " << channel;
    EXPECT_EQ(song[0x1839], 0xFF);
    EXPECT_EQ(song[0x183A], 0x2F);
    EXPECT_EQ(song[0x183B], 0x00);
    EXPECT_EQ(song[0x183C], 0xFF);
    EXPECT_TRUE(std::all_of(song.begin() + 0x183D, song.end(), [](uint8_t b) { return b == 0; }))
        << "67 zero bytes close the song";
    // Reading the events shows that the padding is well formed: a pad of the wrong length would
    // put the reader out of step before it reached 0x1839.
    const CmfMusic music = read_cmf(song, 0xB8);
    EXPECT_EQ(music.end_of_track, 0x1839u) << "the music block ends where the layout puts its end";
    EXPECT_EQ(music.fault, "");
    EXPECT_EQ(music.rhythm_mode_at, 0);
}

// A single meta event with its delta takes 4 to 131 bytes with a one-byte length and 133 or more
// with a two-byte one. Shortfalls of 1, 2, 3 and 132 are therefore sizes that one such event
// cannot fill.
TEST_F(Midi2cmf, PadsEveryShortfallToTheExactLayout)
{
    // 9 + 6n + r bytes of music (rhythm mode, program, the notes, the
    // end's delta) leave room - that for the pad; the room is 6,017 bytes.
    for (int shortfall : {0, 1, 2, 3, 4, 5, 131, 132, 133, 200}) {
        SCOPED_TRACE("short by " + std::to_string(shortfall));
        // For a shortfall of 5, 6,003 bytes give n = 1000 and rests = 3, and 9 + 6000 + 3 = 6,012
        // is 5 less than the room.
        const int n = (6008 - shortfall) / 6, rests = (6008 - shortfall) % 6;
        ASSERT_EQ(run(write("song.mid", quarter_notes(n, rests)), instruments()), 0) << error;
        const Bytes song = read_file((dir / "song.cmf").string());
        expect_carried_layout(song);
        const CmfMusic music = read_cmf(song, 0xB8);
        ASSERT_EQ(music.notes.size(), size_t(n));
        // Each note lasts 45 ticks and each rest 135, so the padding must not move the music. MIDI
        // and clock ticks are equal here, which allows an exact comparison.
        EXPECT_EQ(music.notes.back().end, 135.0 * rests + 45.0 * n);
    }
}

// ---- The song LOADER carries ----

TEST(CarriedSong, HasTheLayoutAndTheInstrumentsOfContent)
{
    const Bytes song = read_file(content_path("song.cmf"));
    expect_carried_layout(song);
    for (int i = 0; i < 9; ++i) {
        const Bytes sbi = read_file(instrument_path(i));
        ASSERT_GE(sbi.size(), 47u) << instrument_names[i];
        // An SBI file has a 4-byte signature and a 32-byte name before its 11 sound bytes. Records
        // are 16 bytes apart, so instrument 2 starts at 0x48, and its last 5 bytes are zero.
        EXPECT_TRUE(std::equal(sbi.begin() + 36, sbi.begin() + 47, song.begin() + 0x28 + 16 * i))
            << instrument_names[i] << " is record " << i;
        EXPECT_TRUE(std::all_of(song.begin() + 0x28 + 16 * i + 11, song.begin() + 0x28 + 16 * i + 16,
                                [](uint8_t b) { return b == 0; }));
    }
}

TEST(CarriedSong, PlaysTheNotesOfItsMidiFile)
{
    const CmfMusic cmf = read_cmf(read_file(content_path("song.cmf")), 0xB8);
    const MidiSong midi = read_midi(read_file(content_path("song.mid")));
    ASSERT_EQ(cmf.notes.size(), midi.notes.size());
    // Each MIDI note may be used once. With equal counts, finding a partner for every CMF note
    // then means that no MIDI note is left over.
    std::vector<bool> matched(midi.notes.size());
    for (const Sounded& n : cmf.notes) {
        size_t k = 0;
        // CMF times are whole ticks while the MIDI times may be fractional, so starts may differ
        // by one tick. Channel, pitch and velocity must be equal.
        while (k < midi.notes.size() &&
               (matched[k] || midi.notes[k].channel != n.channel || midi.notes[k].pitch != n.pitch ||
                std::abs(midi.notes[k].start - n.start) > 1 || midi.notes[k].velocity != n.velocity))
            ++k;
        ASSERT_LT(k, midi.notes.size()) << "channel " << n.channel << " pitch " << n.pitch << " at " << n.start
                                        << " is no note of the MIDI file";
        matched[k] = true;
        EXPECT_NEAR(n.end, midi.notes[k].end, 1.0) << "channel " << n.channel << " pitch " << n.pitch;
    }
    for (int channel = 0; channel < 16; ++channel) {
        // Must hold before the loop below, which uses one index for both lists.
        ASSERT_EQ(cmf.programs[channel].size(), midi.programs[channel].size()) << "channel " << channel;
        for (size_t i = 0; i < cmf.programs[channel].size(); ++i) {
            EXPECT_EQ(cmf.programs[channel][i].second, midi.programs[channel][i].second);
            EXPECT_NEAR(cmf.programs[channel][i].first, midi.programs[channel][i].first, 1.0);
        }
    }
}

TEST(CarriedSong, FitsTheChipAndLoopsOnABar)
{
    const CmfMusic cmf = read_cmf(read_file(content_path("song.cmf")), 0xB8);
    EXPECT_EQ(cmf.fault, "");
    EXPECT_LE(cmf.max_melodic, 6) << "rhythm mode leaves six melodic voices";
    std::vector<bool> plays(16);
    for (const Sounded& n : cmf.notes)
        plays[n.channel] = true;
    // Checked both ways: every channel marked in use has at least one note, and no other channel
    // has any.
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(plays[channel], channel <= 4 || channel >= 11) << "channel " << channel;
    // At 96 ticks a second the song must last 4,320 to 8,640 ticks, which is 24 to 48 bars of 180.
    EXPECT_GE(cmf.end / 96, 45.0);
    EXPECT_LE(cmf.end / 96, 90.0);
    EXPECT_EQ(long(cmf.end) % (4 * 45), 0) << "a whole number of 4/4 bars";
}

}  // namespace
