/* HALT.COM: halts 18 times, each HLT ending at the next interrupt (the
   BIOS timer's, 18.2 a second), then exits. */
	.code16
	.section .text.start,"ax"
	.globl	_start
_start:
	movw	$18, %cx
1:	hlt
	loop	1b
	movw	$0x4C00, %ax
	int	$0x21
