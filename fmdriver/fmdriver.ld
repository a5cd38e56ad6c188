/*
 * The FM driver image: one segment from offset 0, entered at its first
 * byte. Its zeroed state is part of the image (the host copies the image
 * alone, nothing clears memory behind it), so the whole of it is counted
 * against the image's size.
 */
OUTPUT_FORMAT(elf32-i386)
ENTRY(driver_start)
SECTIONS
{
  . = 0;
  .text : { *(.text.entry) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    *(.data .data.*)
    *(.bss .bss.* COMMON)
    BYTE(0)
  }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
