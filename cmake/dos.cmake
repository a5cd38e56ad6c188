# Real-mode DOS code from Debian's g++: -m16 emits 16-bit code with 32-bit
# operand prefixes (a 386 or later); GNU ld links it with our own scripts.

set(DOS_COMPILE_OPTIONS
  -m16 -march=i386 -Os -fomit-frame-pointer -mpreferred-stack-boundary=2
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic -fno-pie
  -fno-stack-protector -fno-builtin -nostdlib
  -ffunction-sections -fdata-sections
  -Wall -Wextra)

# dos_objects(TARGET sources...): an object library compiled for real mode.
function(dos_objects target)
  add_library(${target} OBJECT ${ARGN})
  target_compile_options(${target} PRIVATE ${DOS_COMPILE_OPTIONS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
endfunction()

# dos_link(OUT_ELF SCRIPT OBJLIB): links an object library with a linker
# script into an ELF image and its map.
function(dos_link elf script objlib)
  get_filename_component(base ${elf} NAME_WE)
  get_filename_component(dir ${elf} DIRECTORY)
  add_custom_command(
    OUTPUT ${elf} ${dir}/${base}.map
    COMMAND ld -m elf_i386 -nostdlib --gc-sections -z noexecstack --no-warn-rwx-segments -T ${script}
            -Map ${dir}/${base}.map -o ${elf} $<TARGET_OBJECTS:${objlib}>
    DEPENDS ${script} ${objlib} $<TARGET_OBJECTS:${objlib}>
    COMMAND_EXPAND_LISTS
    COMMENT "Linking ${base}")
endfunction()

# dos_binary(NAME source SCRIPT FILE): one source linked by SCRIPT into the
# flat image FILE in the current build folder, made by the target NAME.
function(dos_binary name src script file)
  dos_objects(${name}_obj ${src})
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${file})
  dos_link(${elf} ${script} ${name}_obj)
  add_custom_command(OUTPUT ${out}
    COMMAND objcopy -O binary ${elf} ${out}
    DEPENDS ${elf})
  add_custom_target(${name} ALL DEPENDS ${out})
endfunction()

# dos_com(NAME source): a small .COM program (origin 100h), for the tests.
function(dos_com name src)
  dos_binary(${name} ${src} ${PROJECT_SOURCE_DIR}/cmake/com.ld ${name}.COM)
endfunction()
