/* BADCALL.COM: asks DOS to open a file (INT 21h AH=3Dh), a service the
   machine does not have. */
	.code16
	.section .text.start,"ax"
	.globl	_start
_start:
	movw	$0x3D00, %ax
	int	$0x21
	movw	$0x4C00, %ax
	int	$0x21
