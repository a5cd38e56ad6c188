/* SAVETEXT.COM: writes the 4,000 bytes of text page 0 (B800:0000) to
   TEXT.BIN in the current directory. */
	.code16
	.section .text.start,"ax"
	.globl	_start
_start:
	movb	$0x3C, %ah		/* create file */
	xorw	%cx, %cx
	movw	$name, %dx
	int	$0x21
	jc	1f
	movw	%ax, %bx
	movb	$0x40, %ah		/* write BX, CX bytes from DS:DX */
	movw	$4000, %cx
	xorw	%dx, %dx
	pushw	%ds
	pushw	$0xB800
	popw	%ds
	int	$0x21
	popw	%ds
	movb	$0x3E, %ah		/* close */
	int	$0x21
	movw	$0x4C00, %ax
	int	$0x21
1:	movw	$0x4C01, %ax
	int	$0x21
name:	.asciz	"TEXT.BIN"
