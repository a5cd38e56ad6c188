// Runs LOADER.EXE in Debian's DOSBox, headless, and collects what it left:
// the exit status (0, 1, or 2 for "2 or more": DOSBox's shell only has
// IF ERRORLEVEL), standard output, and the text page afterwards.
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

// machine: a DOSBox machine type (svga_s3, svga_paradise, ...). With
// type_esc the helper TYPEESC.COM puts an Esc into the keyboard buffer
// before LOADER starts.
inline DosboxRun run_in_dosbox(const std::string& machine, const std::string& name, bool type_esc = true)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(LOADER_BUILD_DIR) / "dosbox-runs" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(loader_files::exe_path(), dir / "LOADER.EXE");
    fs::copy_file(LOADER_TESTS_DIR "/TYPEESC.COM", dir / "TYPEESC.COM");
    fs::copy_file(LOADER_TESTS_DIR "/SAVETEXT.COM", dir / "SAVETEXT.COM");

    std::ofstream conf(dir / "dosbox.conf");
    conf << "[sdl]\nfullscreen=false\n"
         << "[dosbox]\nmachine=" << machine << "\nmemsize=16\n"
         << "[cpu]\ncore=normal\ncycles=max\n"
         << "[sblaster]\nsbtype=sb16\nsbbase=220\nirq=7\ndma=1\nhdma=5\noplmode=auto\n"
         << "[speaker]\npcspeaker=false\n"
         << "[autoexec]\n@echo off\n"
         << "mount c \"" << dir.string() << "\"\nc:\n"
         << (type_esc ? "TYPEESC\n" : "")
         << "LOADER > OUT.TXT\n"
         << "IF ERRORLEVEL 2 GOTO two\n"
         << "IF ERRORLEVEL 1 GOTO one\n"
         << "ECHO 0 > STATUS.TXT\nGOTO done\n"
         << ":one\nECHO 1 > STATUS.TXT\nGOTO done\n"
         << ":two\nECHO 2 > STATUS.TXT\n"
         << ":done\nSAVETEXT\nexit\n";
    conf.close();

    const std::string command = "cd '" + dir.string() +
                                "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf dosbox.conf "
                                "-noconsole > dosbox.log 2>&1";
    DosboxRun run;
    run.finished = std::system(command.c_str()) == 0;
    std::ifstream status(dir / "STATUS.TXT");
    if (status >> run.status)
        run.finished = run.finished && true;
    const std::vector<uint8_t> out = loader_files::read_file((dir / "OUT.TXT").string());
    run.output.assign(out.begin(), out.end());
    run.text_page = loader_files::read_file((dir / "TEXT.BIN").string());
    return run;
}
