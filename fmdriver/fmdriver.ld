/* The FM driver image: one segment from offset 0, entered at its first byte. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(driver_start)
SECTIONS
{
  . = 0;
  .text : { *(.text.entry) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .bss : { *(.bss .bss.* COMMON) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
