// mkexe: turns the linked ELF image of LOADER into an MZ executable with no
// relocations, and writes its symbol table (address, size, name) for the
// tests.
//
//   mkexe LOADER.elf LOADER.EXE LOADER.sym
//
// The image is every allocated section at its address from 0; sections
// without contents (bss, stack) are zero bytes in the file, since the far
// items follow them. CS:IP = 0:_start and SS:SP = 0:__stack_top are
// relative to the load segment.
#include <elf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

static int fail(const std::string& why)
{
    std::fprintf(stderr, "mkexe: %s\n", why.c_str());
    return 1;
}

static void put16(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

int main(int argc, char** argv)
{
    if (argc != 4)
        return fail("usage: mkexe IN.elf OUT.EXE OUT.sym");
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> elf((std::istreambuf_iterator<char>(in)), {});
    if (elf.size() < sizeof(Elf32_Ehdr) || std::memcmp(elf.data(), ELFMAG, SELFMAG) != 0 ||
        elf[EI_CLASS] != ELFCLASS32)
        return fail(std::string(argv[1]) + ": not a 32-bit ELF file");

    auto eh = reinterpret_cast<const Elf32_Ehdr*>(elf.data());
    auto sh = reinterpret_cast<const Elf32_Shdr*>(elf.data() + eh->e_shoff);
    std::vector<uint8_t> image;
    std::map<std::string, uint32_t> symbols, sizes;
    for (int i = 0; i < eh->e_shnum; ++i) {
        if ((sh[i].sh_flags & SHF_ALLOC) && sh[i].sh_type == SHT_PROGBITS && sh[i].sh_size) {
            uint32_t end = sh[i].sh_addr + sh[i].sh_size;
            if (image.size() < end)
                image.resize(end);
            std::memcpy(&image[sh[i].sh_addr], &elf[sh[i].sh_offset], sh[i].sh_size);
        }
        if (sh[i].sh_type == SHT_SYMTAB) {
            auto sym = reinterpret_cast<const Elf32_Sym*>(&elf[sh[i].sh_offset]);
            const char* names = reinterpret_cast<const char*>(&elf[sh[sh[i].sh_link].sh_offset]);
            for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf32_Sym); ++k)
                if (sym[k].st_name && sym[k].st_shndx != SHN_UNDEF &&
                    ELF32_ST_TYPE(sym[k].st_info) != STT_FILE && ELF32_ST_TYPE(sym[k].st_info) != STT_SECTION) {
                    symbols[names + sym[k].st_name] = sym[k].st_value;
                    sizes[names + sym[k].st_name] = sym[k].st_size;
                }
        }
    }
    for (const char* need : {"_start", "__stack_top", "__image_end"})
        if (!symbols.count(need))
            return fail(std::string("no symbol ") + need);
    image.resize(symbols["__image_end"]);
    if (symbols["__stack_top"] > 0xFFFE || symbols["_start"] > 0xFFFF)
        return fail("DGROUP does not fit in 64 KB");

    std::vector<uint8_t> exe(32, 0);  // 2 paragraphs of header, no relocations
    const uint32_t size = uint32_t(exe.size() + image.size());
    put16(exe, 0x00, 0x5A4D);               // "MZ"
    put16(exe, 0x02, size % 512);           // bytes in the last page
    put16(exe, 0x04, (size + 511) / 512);   // pages
    put16(exe, 0x06, 0);                    // relocations
    put16(exe, 0x08, 2);                    // header paragraphs
    put16(exe, 0x0A, 0);                    // minimum extra paragraphs: all is in the image
    put16(exe, 0x0C, 0xFFFF);               // maximum extra paragraphs
    put16(exe, 0x0E, 0);                    // SS
    put16(exe, 0x10, symbols["__stack_top"]);
    put16(exe, 0x14, symbols["_start"]);    // IP
    put16(exe, 0x16, 0);                    // CS
    put16(exe, 0x18, 0x1C);                 // relocation table offset
    exe.insert(exe.end(), image.begin(), image.end());

    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(exe.data()), exe.size());
    std::ofstream sym(argv[3]);
    for (auto& [name, value] : symbols) {
        char line[32];
        std::snprintf(line, sizeof line, "%08x %08x ", value, sizes[name]);
        sym << line << name << '\n';
    }
    return 0;
}
