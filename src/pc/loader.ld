/*
 * LOADER.EXE memory image, offsets from the load module's first byte.
 *
 *   DGROUP: code | rodata | data | bss | stack      CS = DS = ES = SS
 *   far items, each paragraph aligned: segment = CS + offset / 16
 *
 * The far items follow DGROUP in the file, so bss and the stack are part of
 * the load image (zero bytes) and the MZ header needs no relocations.
 */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

STACK_SIZE = 4096;

SECTIONS
{
  . = 0;
  .text : {
    *(.text.start)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    *(SORT(.data.show.*))   /* the show's module variables, in their order */
    *(.data .data.*)
  }
  .bss : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  .stack : {
    . += STACK_SIZE;
    __stack_top = .;
  }
  __dgroup_end = .;
  ASSERT(__dgroup_end <= 0xFFF0, "DGROUP does not fit in one 64 KB segment")

  .far ALIGN(16) : {
    *(SORT(.far.*))
  }
  . = ALIGN(16);
  __image_end = .;
  __image_paragraphs = __image_end / 16;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
