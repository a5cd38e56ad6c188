// midi2cmf: compiles a standard MIDI file and nine SBI instruments into the
// song LOADER carries: 6,272 bytes of CMF 1.1 for OPL2 rhythm mode.
//
//   midi2cmf OUT.cmf SONG.mid INSTRUMENT0.sbi ... INSTRUMENT8.sbi
//
// Layout: the 28h-byte header, nine 16-byte instrument records at 28h..B7h,
// the music block from B8h with its end of track (FF 2F 00) at 1839h..183Bh,
// one FFh at 183Ch and 67 zero bytes. A shorter music block is padded to that
// length with a text meta event before the end of track.
//
// The music is one CMF track at 96 clock ticks a second, 45 ticks a quarter:
// controller 67h = 1 (rhythm mode) first, then every note and program change
// of the MIDI file's tracks in time order. Note-offs are note-ons of velocity
// 0, and running status is used wherever the status byte repeats. Channels
// 0-4 are melodic; 11-15 are bass drum, snare, tom, top cymbal and hi-hat.
// Every other MIDI event (controllers, pitch bend, sysex, meta) is dropped;
// tempo changes only move the notes in time.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int instrument_count = 9;
constexpr int clock_ticks_per_second = 96;
constexpr int ticks_per_quarter = 45;
constexpr size_t instrument_offset = 0x28;
constexpr size_t music_offset = 0xB8;
constexpr size_t end_of_track_at = 0x1839;  // FF 2F 00, then FFh at 183Ch
constexpr size_t song_size = 6272;

struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string& file, const std::string& fault)
{
    throw Failure{file + ": " + fault};
}

std::vector<uint8_t> read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(path, "cannot be read");
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

bool melodic_or_rhythm(int channel)
{
    return channel <= 4 || channel >= 11;
}

// ---- SBI: "SBI" 1Ah, a 32-byte name, the 16-byte instrument record ----

std::vector<uint8_t> read_instrument(const std::string& path)
{
    std::vector<uint8_t> sbi = read_all(path);
    if (sbi.size() < 4 || std::memcmp(sbi.data(), "SBI\x1A", 4) != 0)
        fail(path, "not an SBI instrument (no \"SBI\" 1Ah signature)");
    if (sbi.size() < 36 + 11)
        fail(path, "SBI instrument cut short: " + std::to_string(sbi.size()) + " bytes, 47 at least");
    std::vector<uint8_t> record(16, 0);
    std::copy(sbi.begin() + 36, sbi.begin() + 36 + 11, record.begin());  // the rest is padding
    return record;
}

// ---- MIDI: the notes and program changes of every track ----

struct Note {
    int channel, pitch, velocity;
    uint64_t start, end;  // in MIDI ticks
};

struct Program {
    int channel, number;
    uint64_t at;
};

struct Tempo {
    uint64_t at;
    uint32_t microseconds_per_quarter;
};

struct Score {
    int division = 0;  // MIDI ticks per quarter note
    std::vector<Note> notes;
    std::vector<Program> programs;
    std::vector<Tempo> tempos;
    uint64_t end = 0;  // the latest end of track
};

class Reader {
public:
    Reader(const std::string& file, const std::vector<uint8_t>& bytes, size_t from, size_t to)
        : file(file), bytes(bytes), at(from), to(to) {}
    bool done() const { return at >= to; }
    uint8_t byte()
    {
        if (at >= to)
            fail(file, "a MIDI track ends in the middle of an event");
        return bytes[at++];
    }
    bool status_next() const { return at < to && bytes[at] & 0x80; }  // else running status
    uint32_t number()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b = byte();
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80))
                return value;
        }
        fail(file, "a variable-length number in a MIDI track is longer than 4 bytes");
    }
    void skip(uint32_t n)
    {
        if (n > to - at)
            fail(file, "a MIDI event runs past the end of its track");
        at += n;
    }
    const uint8_t* here() const { return &bytes[at]; }

private:
    const std::string& file;
    const std::vector<uint8_t>& bytes;
    size_t at, to;
};

uint32_t be32(const std::vector<uint8_t>& v, size_t at)
{
    return uint32_t(v[at]) << 24 | v[at + 1] << 16 | v[at + 2] << 8 | v[at + 3];
}

void read_track(const std::string& file, Reader track, Score& score)
{
    std::vector<Note> open;  // notes started and not yet ended
    uint64_t now = 0;
    uint8_t status = 0;
    while (!track.done()) {
        now += track.number();
        if (track.status_next())
            status = track.byte();
        else if (status == 0 || status >= 0xF0)
            fail(file, "a MIDI event has no status byte");
        const int kind = status >> 4, channel = status & 0x0F;
        if (status == 0xFF) {
            const uint8_t type = track.byte();
            const uint32_t length = track.number();
            const uint8_t* data = track.here();
            track.skip(length);
            status = 0;
            if (type == 0x51 && length == 3)
                score.tempos.push_back({now, uint32_t(data[0]) << 16 | data[1] << 8 | data[2]});
            if (type == 0x2F)
                break;
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            track.skip(track.number());
            status = 0;
            continue;
        }
        if (status > 0xF0)
            fail(file, "a MIDI track holds a system message");
        const int data1 = track.byte();
        const int data2 = (kind == 0xC || kind == 0xD) ? 0 : track.byte();
        if (kind == 0x9 || kind == 0x8) {
            if (!melodic_or_rhythm(channel))
                fail(file, "a note on channel " + std::to_string(channel) + " (MIDI channel " +
                               std::to_string(channel + 1) +
                               "): the song plays channels 0-4 and the rhythm channels 11-15 only");
            auto same = std::find_if(open.begin(), open.end(), [&](const Note& n) {
                return n.channel == channel && n.pitch == data1;
            });
            if (same != open.end()) {  // an off, or a new start that ends the old note
                same->end = now;
                score.notes.push_back(*same);
                open.erase(same);
            }
            if (kind == 0x9 && data2 > 0)
                open.push_back({channel, data1, data2, now, 0});
        } else if (kind == 0xC) {
            score.programs.push_back({channel, data1, now});
        }
    }
    for (Note& n : open) {
        n.end = now;
        score.notes.push_back(n);
    }
    score.end = std::max(score.end, now);
}

Score read_midi(const std::string& file)
{
    const std::vector<uint8_t> midi = read_all(file);
    if (midi.size() < 14 || std::memcmp(midi.data(), "MThd", 4) != 0 || be32(midi, 4) < 6)
        fail(file, "not a standard MIDI file (no MThd header)");
    const int format = midi[8] << 8 | midi[9];
    Score score;
    score.division = midi[12] << 8 | midi[13];
    if (format > 1)
        fail(file, "MIDI format " + std::to_string(format) + ": only formats 0 and 1 are read");
    if (score.division == 0 || score.division & 0x8000)
        fail(file, "the MIDI file counts time in SMPTE frames, not in ticks per quarter note");
    size_t at = 8 + be32(midi, 4);
    while (at + 8 <= midi.size()) {
        const size_t length = be32(midi, at + 4);
        if (length > midi.size() - at - 8)
            fail(file, "a MIDI chunk runs past the end of the file");
        if (std::memcmp(&midi[at], "MTrk", 4) == 0)
            read_track(file, Reader(file, midi, at + 8, at + 8 + length), score);
        at += 8 + length;
    }
    if (score.notes.empty())
        fail(file, "the MIDI file plays no note");
    return score;
}

// ---- Time: MIDI ticks through the tempo map to CMF clock ticks ----

class Clock {
public:
    explicit Clock(const Score& score) : division(score.division), tempos(score.tempos)
    {
        std::stable_sort(tempos.begin(), tempos.end(),
                         [](const Tempo& a, const Tempo& b) { return a.at < b.at; });
    }
    // The nearest clock tick to MIDI tick t (120 BPM until the first tempo).
    uint64_t ticks(uint64_t t) const
    {
        uint64_t from = 0, micro_d = 0;  // elapsed microseconds x division
        uint32_t tempo = 500000;
        for (const Tempo& change : tempos) {
            if (change.at >= t)
                break;
            micro_d += (change.at - from) * tempo;
            from = change.at;
            tempo = change.microseconds_per_quarter;
        }
        micro_d += (t - from) * tempo;
        const uint64_t den = uint64_t(division) * 1000000;
        return (micro_d * clock_ticks_per_second + den / 2) / den;
    }

private:
    int division;
    std::vector<Tempo> tempos;
};

// ---- CMF music block ----

struct Event {
    uint64_t at;
    int order;  // 0 rhythm mode, 1 program change, 2 note-off, 3 note-on
    uint8_t status, data1, data2;
    int length;  // 2 or 3 bytes with the status
};

void put_number(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t groups[5];
    int n = 0;
    do
        groups[n++] = v & 0x7F;
    while (v >>= 7);
    while (n-- > 0)
        out.push_back(groups[n] | (n ? 0x80 : 0));
}

// The events in time order, each preceded by its delta time. Running status
// leaves out a repeated status byte, except for the first `spelled` times,
// where writing it anyway is how the block grows by a byte or three.
std::vector<uint8_t> encode(const std::vector<Event>& events, int spelled)
{
    std::vector<uint8_t> out;
    uint64_t now = 0;
    uint8_t status = 0;
    for (const Event& e : events) {
        put_number(out, uint32_t(e.at - now));
        now = e.at;
        if (e.status != status || spelled-- > 0)
            out.push_back(e.status);
        status = e.status;
        out.push_back(e.data1);
        if (e.length == 3)
            out.push_back(e.data2);
    }
    return out;
}

size_t number_size(uint32_t v)
{
    size_t n = 1;
    while (v >>= 7)
        ++n;
    return n;
}

// Puts the notes of each tick in the order that keeps running status
// longest: the channel of the last status first, the channels that also play
// on the next tick last. A note's off comes before a new start of its pitch,
// and a melodic note starts only while fewer than six melodic notes sound
// (the voices of rhythm mode), offs first where that is the limit.
void order_notes(std::vector<Event>& events)
{
    uint8_t status = 0;
    int sounding = 0;
    for (size_t first = 0; first < events.size();) {
        size_t last = first;
        while (last < events.size() && events[last].at == events[first].at)
            ++last;
        size_t next_last = last;
        while (next_last < events.size() && events[next_last].at == events[last].at)
            ++next_last;
        auto plays_next = [&](uint8_t s) {
            return std::any_of(events.begin() + last, events.begin() + next_last,
                               [&](const Event& e) { return e.status == s; });
        };
        for (size_t at = first; at < last; ++at) {
            auto allowed = [&](const Event& e) {
                if (e.order != 3)
                    return true;
                if ((e.status & 0x0F) <= 4 && sounding >= 6)
                    return false;
                return std::none_of(events.begin() + at, events.begin() + last, [&](const Event& off) {
                    return off.order == 2 && off.status == e.status && off.data1 == e.data1;
                });
            };
            auto score = [&](const Event& e) {
                if (e.order < 2)
                    return 0;
                return (allowed(e) ? 0 : 8) + (e.status == status ? 0 : 4) + (plays_next(e.status) ? 2 : 0) +
                       (e.order == 2 ? 0 : 1) + 1;
            };
            auto best = std::min_element(events.begin() + at, events.begin() + last,
                                         [&](const Event& a, const Event& b) { return score(a) < score(b); });
            std::rotate(events.begin() + at, best, best + 1);
            const Event& e = events[at];
            if ((e.status & 0xF0) == 0x90 && (e.status & 0x0F) <= 4)
                sounding += e.order == 3 ? 1 : -1;
            status = e.status;
        }
        first = last;
    }
}

std::vector<Event> events_of(const std::string& file, const Score& score)
{
    const Clock clock(score);
    std::vector<Event> events;
    events.push_back({0, 0, 0xB0, 0x67, 1, 3});  // rhythm mode on
    for (const Program& p : score.programs) {
        if (p.number >= instrument_count)
            fail(file, "instruments missing: channel " + std::to_string(p.channel) + " asks for instrument " +
                           std::to_string(p.number) + ", and there are " + std::to_string(instrument_count));
        if (melodic_or_rhythm(p.channel))
            events.push_back({clock.ticks(p.at), 1, uint8_t(0xC0 | p.channel), uint8_t(p.number), 0, 2});
    }
    for (const Note& n : score.notes) {
        const bool chosen = std::any_of(score.programs.begin(), score.programs.end(), [&](const Program& p) {
            return p.channel == n.channel && p.at <= n.start;
        });
        if (!chosen)
            fail(file, "instruments missing: channel " + std::to_string(n.channel) +
                           " plays a note before a program change chooses its instrument");
        const uint64_t on = clock.ticks(n.start);
        const uint64_t off = std::max(clock.ticks(n.end), on + 1);
        const uint8_t status = uint8_t(0x90 | n.channel);
        events.push_back({on, 3, status, uint8_t(n.pitch), uint8_t(n.velocity), 3});
        events.push_back({off, 2, status, uint8_t(n.pitch), 0, 3});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    order_notes(events);
    return events;
}

// The length of the text meta event "00 FF 01 len text" that is `size`
// bytes long, or -1 when none is.
long pad_text_length(size_t size)
{
    for (size_t n = 1; n <= 4; ++n)  // the size of the length number
        if (size >= 3 + n && number_size(uint32_t(size - 3 - n)) == n)
            return long(size - 3 - n);
    return -1;
}

struct Summary {
    size_t notes, pad;
    uint64_t ticks;
};

std::vector<uint8_t> music_block(const std::string& file, const Score& score, Summary& summary)
{
    const std::vector<Event> events = events_of(file, score);
    // The song ends with the latest end of track, at the nearest beat, so
    // that it loops in time, and never before its last event.
    const uint64_t beats = (Clock(score).ticks(score.end) + ticks_per_quarter / 2) / ticks_per_quarter;
    const uint64_t end = std::max(beats * ticks_per_quarter, events.back().at);
    const uint32_t last_delta = uint32_t(end - events.back().at);
    const size_t room = end_of_track_at - music_offset - number_size(last_delta);
    const size_t size = encode(events, 0).size();
    if (size > room)
        fail(file, "too long: its music takes " + std::to_string(size + number_size(last_delta) + 3) +
                       " bytes, and " + std::to_string(end_of_track_at + 3 - music_offset) + " fit in the song");
    // A gap that no text event fills (1 to 3 bytes, or one where the
    // length's own size steps up) closes by spelling out a status or three.
    for (int spelled = 0; spelled <= 3; ++spelled) {
        std::vector<uint8_t> music = encode(events, spelled);
        if (music.size() > room)
            break;
        const size_t gap = room - music.size();
        const long text = pad_text_length(gap);
        if (gap != 0 && text < 0)
            continue;
        if (gap != 0) {
            music.insert(music.end(), {0x00, 0xFF, 0x01});
            put_number(music, uint32_t(text));
            music.insert(music.end(), size_t(text), ' ');
        }
        put_number(music, last_delta);
        music.insert(music.end(), {0xFF, 0x2F, 0x00});
        summary = {score.notes.size(), gap, end};
        return music;
    }
    fail(file, "the music cannot be padded to the song's length");
}

std::vector<uint8_t> song(const std::string& midi_file, const std::vector<std::string>& instrument_files,
                          Summary& summary)
{
    std::vector<uint8_t> cmf(song_size, 0);
    auto put16 = [&](size_t at, uint16_t v) {
        cmf[at] = uint8_t(v);
        cmf[at + 1] = uint8_t(v >> 8);
    };
    std::memcpy(&cmf[0], "CTMF", 4);
    cmf[0x04] = 0x01;  // version 1.1: minor, then major
    cmf[0x05] = 0x01;
    put16(0x06, instrument_offset);
    put16(0x08, music_offset);
    put16(0x0A, ticks_per_quarter);
    put16(0x0C, clock_ticks_per_second);
    for (int channel = 0; channel < 16; ++channel)  // 0Eh..13h: no title, composer, remarks
        cmf[0x14 + channel] = melodic_or_rhythm(channel);
    put16(0x24, instrument_count);
    put16(0x26, 0x0080);
    for (int i = 0; i < instrument_count; ++i) {
        const std::vector<uint8_t> record = read_instrument(instrument_files[i]);
        std::copy(record.begin(), record.end(), &cmf[instrument_offset + 16 * i]);
    }
    const std::vector<uint8_t> music = music_block(midi_file, read_midi(midi_file), summary);
    std::copy(music.begin(), music.end(), &cmf[music_offset]);
    cmf[end_of_track_at + 3] = 0xFF;
    return cmf;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: midi2cmf OUT.cmf SONG.mid INSTRUMENT0.sbi ... INSTRUMENT%d.sbi\n",
                     instrument_count - 1);
        return 2;
    }
    try {
        const std::vector<std::string> instruments(argv + 3, argv + argc);
        if (instruments.size() != instrument_count)
            fail(argv[2], "instruments missing: " + std::to_string(instruments.size()) + " SBI files given, " +
                              std::to_string(instrument_count) + " needed");
        Summary summary;
        const std::vector<uint8_t> cmf = song(argv[2], instruments, summary);
        std::ofstream out(argv[1], std::ios::binary);
        out.write(reinterpret_cast<const char*>(cmf.data()), cmf.size());
        if (!out.flush())
            fail(argv[1], "cannot be written");
        std::printf("midi2cmf: %s: %zu notes, %.1f seconds, %zu bytes of padding\n", argv[1], summary.notes,
                    double(summary.ticks) / clock_ticks_per_second, summary.pad);
    } catch (const Failure& f) {
        std::fprintf(stderr, "midi2cmf: %s\n", f.message.c_str());
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
