// Runs LOADER.EXE in Debian's DOSBox, headless, through scripts/run-dosbox.sh
// (the same script as `make run`), and collects what it left: the exit status
// (0, 1, or 2 for "2 or more": DOSBox's shell only has IF ERRORLEVEL),
// standard output, and the text page after the show.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loader_files.h"

struct DosboxRun {
    bool finished = false;  // DOSBox reached the end of the batch
    int status = -1;
    std::string output;
    std::vector<uint8_t> text_page;  // 4,000 bytes of B800:0000
};

// adapter: vesa, paradise, et4000, et3000 or vga. With type_esc an Esc is
// typed ahead into the BIOS buffer before LOADER starts. program: another
// DOS program to run in LOADER's place (a .COM runs as well under that name).
inline DosboxRun run_in_dosbox(const std::string& adapter, bool type_esc = true,
                               const std::string& program = loader_files::exe_path())
{
    namespace fs = std::filesystem;
    const std::string stem = fs::path(program).stem().string();
    const fs::path dir = fs::path(LOADER_BUILD_DIR) / "dosbox-runs" / (stem == "LOADER" ? adapter : adapter + "-" + stem);
    fs::remove_all(dir);
    const std::string command = std::string("HEADLESS=1 HELPERS='" LOADER_TESTS_DIR "' TYPE_ESC=") +
                                (type_esc ? "1" : "0") + " '" LOADER_SOURCE_DIR "/scripts/run-dosbox.sh' '" +
                                program + "' " + adapter + " '" + dir.string() + "' > /dev/null";
    DosboxRun run;
    run.finished = std::system(command.c_str()) == 0;
    std::ifstream status(dir / "STATUS.TXT");
    if (!(status >> run.status))
        run.finished = false;
    const std::vector<uint8_t> out = loader_files::read_file((dir / "OUT.TXT").string());
    run.output.assign(out.begin(), out.end());
    run.text_page = loader_files::read_file((dir / "TEXT.BIN").string());
    return run;
}
