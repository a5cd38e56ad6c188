// DOS: the program loader (MZ with relocations, or a .COM), the PSP, the
// memory arena of MCBs, and the INT 21h functions the model has.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "machine.h"

namespace pcemu {

namespace {

// A memory control block: 'M' (more follow) or 'Z' (last), the owner's
// PSP (0 = free), the size in paragraphs, the owner's name at 8.
struct Mcb {
    uint8_t sig;
    // The size leaves out the header's own paragraph, so the next header is at seg + 1 + size and
    // the memory handed out begins at seg + 1.
    uint16_t owner, size;
};

enum : uint16_t {
    ERR_ARENA = 7,          // memory control blocks destroyed
    ERR_NO_MEMORY = 8,      // insufficient memory
    ERR_BAD_BLOCK = 9,      // invalid memory block address
};

enum : uint16_t { ENV_PARAGRAPHS = 0x10 };

std::string upper_name(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = base.find('.');
    std::string name = base.substr(0, dot);
    for (char& c : name)
        c = char(toupper(c));
    return name.substr(0, 8);
}

}  // namespace

static Mcb get_mcb(const Machine& m, uint16_t seg)
{
    // The fields are packed at offsets 0, 1 and 3, while the struct has padding after sig, so it
    // can't be copied from memory whole.
    uint32_t a = Machine::lin(seg, 0);
    return {m.read8(a), m.read16(a + 1), m.read16(a + 3)};
}

static void put_mcb(Machine& m, uint16_t seg, const Mcb& b)
{
    uint32_t a = Machine::lin(seg, 0);
    m.write8(a, b.sig);
    m.write16(a + 1, b.owner);
    m.write16(a + 3, b.size);
}

static void put_mcb_name(Machine& m, uint16_t seg, const std::string& name)
{
    for (unsigned i = 0; i < 8; ++i)
        m.write8(Machine::lin(seg, uint16_t(8 + i)), i < name.size() ? uint8_t(name[i]) : 0);
}

// The arena before any program: one free block from the first MCB to the
// top of conventional memory.
void Machine::dos_init()
{
    uint16_t top = uint16_t(config_.memory_kb * 64);
    put_mcb(*this, FIRST_MCB, {'Z', 0, uint16_t(top - FIRST_MCB - 1)});
}

// Joins a free block with the free blocks after it.
static void merge_free(Machine& m, uint16_t seg)
{
    Mcb b = get_mcb(m, seg);
    while (b.sig == 'M') {
        uint16_t next = uint16_t(seg + 1 + b.size);
        Mcb n = get_mcb(m, next);
        if (n.owner != 0 || (n.sig != 'M' && n.sig != 'Z'))
            break;
        // The absorbed header's paragraph becomes usable too: a block of 10h followed by a free
        // one of 0Fh gives 10h + 1 + 0Fh = 20h. Taking over the signature as well makes the joined
        // block the last one if the absorbed block was, which ends the loop.
        b.size = uint16_t(b.size + 1 + n.size);
        b.sig = n.sig;
        put_mcb(m, seg, b);
    }
}

// Cuts a block to `size` paragraphs; the rest becomes a free block.
static void split(Machine& m, uint16_t seg, uint16_t size)
{
    Mcb b = get_mcb(m, seg);
    if (b.size <= size)
        return;
    uint16_t rest = uint16_t(seg + 1 + size);
    // The new header costs one paragraph: cutting 100h to 40h puts it at seg + 41h with size BFh.
    // A block just one paragraph larger than asked leaves a free block of size 0. The rest
    // inherits the signature, since it now ends where the old block ended.
    put_mcb(m, rest, {b.sig, 0, uint16_t(b.size - size - 1)});
    put_mcb(m, seg, {'M', b.owner, size});
    // The part cut off may border on free memory, as when a program shrinks its block, and is
    // joined with it here.
    merge_free(m, rest);
}

// Walks the chain: true when every block is sound.
template <class F>
static bool walk(const Machine& m, F f)
{
    for (uint16_t seg = FIRST_MCB;;) {
        Mcb b = get_mcb(m, seg);
        if (b.sig != 'M' && b.sig != 'Z')
            return false;
        f(seg, b);
        if (b.sig == 'Z')
            return true;
        // b was read before f ran, so a merge done by f doesn't change the step: the walk goes on
        // through the headers just absorbed, which merge_free leaves in memory.
        seg = uint16_t(seg + 1 + b.size);
    }
}

std::vector<Pc::Block> Machine::memory_blocks() const
{
    std::vector<Pc::Block> blocks;
    walk(*this, [&](uint16_t seg, const Mcb& b) { blocks.push_back({seg, b.owner, b.size}); });
    return blocks;
}

static bool is_block(const Machine& m, uint16_t seg)
{
    // Only headers reached from FIRST_MCB count, so a segment that merely happens to hold an 'M'
    // or 'Z' is refused.
    bool found = false;
    walk(m, [&](uint16_t s, const Mcb&) { found |= s == seg; });
    return found;
}

// First fit: takes the lowest free block that holds BX paragraphs, joining free neighbours as the
// walk reaches them, because dos_free doesn't. Returns the segment of the memory in AX, or an
// error code with carry set.
void Machine::dos_alloc(Regs& r)
{
    uint16_t want = r.bx(), largest = 0;
    int found = -1;
    bool sound = walk(*this, [&](uint16_t seg, const Mcb& b) {
        if (b.owner != 0 || found >= 0)
            return;
        // Headers absorbed by an earlier merge come by here again. They describe tails of that
        // block, so they can neither fit where it didn't nor raise largest.
        merge_free(*this, seg);
        Mcb merged = get_mcb(*this, seg);
        if (merged.size >= want)
            found = seg;
        else if (merged.size > largest)
            largest = merged.size;
    });
    // Checked first, since a fit may have been found before the walk met the damage.
    if (!sound) {
        r.set_ax(ERR_ARENA);
        r.set_flag(CF, true);
        return;
    }
    if (found < 0) {
        r.set_ax(ERR_NO_MEMORY);
        r.set_bx(largest);
        r.set_flag(CF, true);
        return;
    }
    split(*this, uint16_t(found), want);
    // Read again, because split() may have changed the size and signature.
    Mcb b = get_mcb(*this, uint16_t(found));
    b.owner = psp;
    put_mcb(*this, uint16_t(found), b);
    r.set_ax(uint16_t(found + 1));
    r.set_flag(CF, false);
}

// ES names the memory, one paragraph past its header. The block is only marked free; joining it
// with its neighbours is left to dos_alloc and dos_resize.
void Machine::dos_free(Regs& r)
{
    uint16_t seg = uint16_t(r.es - 1);
    if (!is_block(*this, seg)) {
        r.set_ax(ERR_BAD_BLOCK);
        r.set_flag(CF, true);
        return;
    }
    Mcb b = get_mcb(*this, seg);
    b.owner = 0;
    put_mcb(*this, seg, b);
    r.set_flag(CF, false);
}

// Shrinks in place through split(), or grows into free memory directly behind. The block never
// moves, so ES stays valid. When it can't grow, BX returns the largest size it could have and the
// block keeps its old size.
void Machine::dos_resize(Regs& r)
{
    uint16_t seg = uint16_t(r.es - 1), want = r.bx();
    if (!is_block(*this, seg)) {
        r.set_ax(ERR_BAD_BLOCK);
        r.set_flag(CF, true);
        return;
    }
    Mcb b = get_mcb(*this, seg);
    if (want > b.size) {
        // Grow into the free blocks that follow.
        uint32_t room = b.size;
        if (b.sig == 'M') {
            uint16_t next = uint16_t(seg + 1 + b.size);
            Mcb n = get_mcb(*this, next);
            if (n.owner == 0) {
                merge_free(*this, next);
                n = get_mcb(*this, next);
                // A block of 20h before a free one of 0Fh has room for 30h, since the free block's
                // header is gained too. 32 bits keep the sum from wrapping.
                room += 1u + n.size;
                if (room >= want) {
                    // Takes the whole free block and its signature first; split() then gives back
                    // what wasn't asked for.
                    put_mcb(*this, seg, {n.sig, b.owner, uint16_t(room)});
                    split(*this, seg, want);
                    r.set_flag(CF, false);
                    return;
                }
            }
        }
        r.set_ax(ERR_NO_MEMORY);
        r.set_bx(uint16_t(room));
        r.set_flag(CF, true);
        return;
    }
    split(*this, seg, want);
    r.set_flag(CF, false);
}

void Machine::int21(Regs& r)
{
    char text[64];
    switch (r.ah()) {
    case 0x02:
        standard_output.push_back(char(r.dl()));
        r.set_al(r.dl());
        return;
    case 0x09:
        for (uint32_t a = lin(r.ds, r.dx()); read8(a) != '$'; ++a) {
            standard_output.push_back(char(read8(a)));
            if (a - lin(r.ds, r.dx()) > 0xFFFF) {
                stop(Stop::error, "INT 21h AH=09h: no '$' within 64 KB");
                return;
            }
        }
        r.set_al('$');
        return;
    case 0x25:
        // A vector is packed with the segment in the high word and the offset in the low one;
        // function 35h unpacks it the same way into ES:BX.
        set_vector(r.al(), uint32_t(r.ds) << 16 | r.dx());
        return;
    case 0x30:
        r.set_ax(0x0005);  // DOS 5.0
        r.set_bx(0xFF00);
        r.set_cx(0);
        return;
    case 0x35: {
        uint32_t v = vector(r.al());
        r.es = uint16_t(v >> 16);
        r.set_bx(uint16_t(v));
        return;
    }
    case 0x48:
        dos_alloc(r);
        return;
    case 0x49:
        dos_free(r);
        return;
    case 0x4A:
        dos_resize(r);
        return;
    case 0x4C:
        exit_status = r.al();
        stop(Stop::exited);
        return;
    default:
        snprintf(text, sizeof text, "INT 21h AH=%02Xh: not in this DOS", r.ah());
        stop(Stop::error, text);
    }
}

// ---- the loader ----------------------------------------------------------------

static std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot open " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

static void read_symbols(Machine& m, const std::string& path)
{
    std::ifstream f(path);
    std::string line;
    // The symbol file is optional: if it can't be opened, the loop doesn't run. Lines with fewer
    // than three fields are skipped.
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string address, size, name;
        if (in >> address >> size >> name)
            m.symbols[name] = Symbol{uint32_t(std::stoul(address, nullptr, 16)), uint32_t(std::stoul(size, nullptr, 16))};
    }
}

// Lays a new arena over the one from dos_init, then writes environment, PSP and image, and sets
// the registers for the first instruction. A file that fails a check throws; relocation targets
// are checked last, when memory has already been written.
void Machine::load(const std::string& path)
{
    std::vector<uint8_t> file = read_file(path);
    auto word = [&](size_t at) { return uint16_t(file[at] | file[at + 1] << 8); };
    bool mz = file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
    std::string lower = path;
    for (char& c : lower)
        c = char(tolower(c));
    bool com = !mz && lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".com") == 0;
    if (!mz && !com)
        throw std::runtime_error(path + ": not an MZ executable");

    uint32_t image_size, header = 0;
    uint16_t min_alloc = 0, max_alloc = 0xFFFF;
    if (mz) {
        if (file.size() < 0x1C)
            throw std::runtime_error(path + ": MZ header cut short");
        uint16_t last = word(2), pages = word(4);
        header = uint32_t(word(8)) * 16;
        // The page count includes a partly used last page: 3 pages with 80 bytes in the last make
        // 1536 - 432 = 1104 bytes. A header of 2 paragraphs then leaves an image of 1072.
        uint32_t total = uint32_t(pages) * 512 - (last ? 512 - last : 0);
        if (pages == 0 || last >= 512 || header < 0x1C || total < header || total > file.size())
            throw std::runtime_error(path + ": the MZ header's sizes do not fit the file");
        image_size = total - header;
        min_alloc = word(0x0A);
        max_alloc = word(0x0C);
        uint32_t relocs = word(6), table = word(0x18);
        if (table + relocs * 4 > file.size())
            throw std::runtime_error(path + ": relocation table outside the file");
    } else {
        image_size = uint32_t(file.size());
        // 64 KB less the 100h bytes of the PSP, which shares the segment.
        if (image_size > 0xFF00)
            throw std::runtime_error(path + ": too large for a .COM program");
    }

    // The environment block, then the program's block with PSP and image.
    uint16_t top = uint16_t(config_.memory_kb * 64);
    uint16_t env = FIRST_MCB + 1;
    uint16_t block = uint16_t(env + ENV_PARAGRAPHS);
    psp = uint16_t(block + 1);
    put_mcb(*this, FIRST_MCB, {'M', psp, ENV_PARAGRAPHS});
    uint16_t available = uint16_t(top - psp);
    uint32_t image_paragraphs = (image_size + 15) / 16;
    // The PSP takes 10h paragraphs and an image of 1072 bytes 67 more; min_alloc is what the
    // program must have beyond its image.
    uint32_t need = 0x10 + image_paragraphs + min_alloc;
    if (com)
        need = 0x1000;
    if (need > available)
        throw std::runtime_error(path + ": does not fit in " + std::to_string(config_.memory_kb) + " KB");
    uint32_t want = com ? available : std::min<uint32_t>(available, 0x10 + image_paragraphs + max_alloc);
    // A header whose maximum is below its minimum still gets the minimum. need was checked against
    // available, so want can't exceed it either.
    want = std::max(want, need);
    // Made as one last block up to the top of memory, so that split() can turn the surplus into a
    // free block.
    put_mcb(*this, block, {'Z', psp, uint16_t(available)});
    split(*this, block, uint16_t(want));
    std::string name = upper_name(path);
    put_mcb_name(*this, block, name);

    // The zeros inside are why the length is given explicitly below: one ends COMSPEC, the next
    // ends the list, then come the word 1 and the start of the program's path.
    const char environment[] = "COMSPEC=C:\\COMMAND.COM\0\0\1\0C:\\";
    uint32_t e = lin(env, 0);
    for (char c : std::string(environment, sizeof environment - 1))
        write8(e++, uint8_t(c));
    for (char c : name + (com ? ".COM" : ".EXE"))
        write8(e++, uint8_t(c));

    // The PSP.
    uint32_t p = lin(psp, 0);
    write16(p + 0x00, 0x20CD);                      // INT 20h
    write16(p + 0x02, uint16_t(psp + want));        // first segment past the block
    write8(p + 0x05, 0x9A);                         // far call to DOS (never taken here)
    for (uint8_t v : {0x22, 0x23, 0x24})
        for (int i = 0; i < 4; ++i)
            write8(p + 0x0A + (v - 0x22) * 4 + i, read8(v * 4 + i));
    write16(p + 0x16, psp);                         // parent: itself, as COMMAND.COM
    static const uint8_t handles[20] = {1, 1, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 20; ++i)
        write8(p + 0x18 + i, handles[i]);
    write16(p + 0x2C, env);
    write16(p + 0x32, 20);
    write16(p + 0x34, 0x18);
    write16(p + 0x36, psp);
    write8(p + 0x50, 0xCD), write8(p + 0x51, 0x21), write8(p + 0x52, 0xCB);
    // At most 126 characters, counting an added space, so that the closing carriage return falls
    // on FFh at the latest, the last byte of the PSP.
    std::string tail = config_.command_tail.substr(0, 126);
    if (!tail.empty() && tail[0] != ' ')
        tail = " " + tail.substr(0, 125);
    write8(p + 0x80, uint8_t(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i)
        write8(p + 0x81 + uint32_t(i), uint8_t(tail[i]));
    write8(p + 0x81 + uint32_t(tail.size()), 0x0D);

    uint16_t cs, ip, ss, sp;
    if (mz) {
        load_segment = uint16_t(psp + 0x10);
        for (uint32_t i = 0; i < image_size; ++i)
            write8(lin(load_segment, 0) + i, file[header + i]);
        uint32_t relocs = word(6), table = word(0x18);
        for (uint32_t i = 0; i < relocs; ++i) {
            // Each entry gives the place, relative to the image, of a word holding a segment that
            // counts from the image's start. With load_segment 1010h, a word of 0020h becomes
            // 1030h.
            uint16_t off = word(table + i * 4), seg = word(table + i * 4 + 2);
            uint32_t at = lin(uint16_t(load_segment + seg), off);
            if (at + 2 > lin(load_segment, 0) + image_size)
                throw std::runtime_error(path + ": a relocation outside the image");
            write16(at, uint16_t(read16(at) + load_segment));
        }
        cs = uint16_t(load_segment + word(0x16));
        ip = word(0x14);
        ss = uint16_t(load_segment + word(0x0E));
        sp = word(0x10);
    } else {
        // PSP and image share one segment, so the image starts at load_segment:0100, not at
        // load_segment:0000 as for MZ.
        load_segment = psp;
        for (uint32_t i = 0; i < image_size; ++i)
            write8(lin(psp, 0x100) + i, file[i]);
        cs = ss = psp;
        ip = 0x100;
        sp = 0xFFFE;
        write16(lin(psp, sp), 0);  // RET goes to PSP:0000, INT 20h
    }
    set_reg(UC_X86_REG_CS, cs);
    set_reg(UC_X86_REG_EIP, ip);
    set_reg(UC_X86_REG_SS, ss);
    set_reg(UC_X86_REG_ESP, sp);
    set_reg(UC_X86_REG_DS, psp);
    set_reg(UC_X86_REG_ES, psp);
    set_reg(UC_X86_REG_EAX, 0);
    set_reg(UC_X86_REG_EBX, 0);
    set_reg(UC_X86_REG_ECX, 0x00FF);
    set_reg(UC_X86_REG_EDX, psp);
    // Bit 1 is fixed at one on x86; bit 9 enables interrupts.
    set_reg(UC_X86_REG_EFLAGS, 0x0202);

    size_t dot = path.find_last_of('.');
    std::string sym = (dot == std::string::npos ? path : path.substr(0, dot)) + ".sym";
    read_symbols(*this, sym);
    if (config_.count_routines)
        routine_profile.assign(image_size + 0x100, 0);
    for (int v = 0; v < 256; ++v)
        ivt_at_start[v] = vector(uint8_t(v));
}

}  // namespace pcemu
