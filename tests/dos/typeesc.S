/* TYPEESC.COM: puts an Esc keystroke (scan 01h, ASCII 1Bh) into the BIOS
   keyboard buffer through INT 16h AH=05h, as if typed ahead. */
	.code16
	.section .text.start,"ax"
	.globl	_start
_start:
	movb	$0x05, %ah
	movw	$0x011B, %cx
	int	$0x16
	movw	$0x4C00, %ax
	int	$0x21
