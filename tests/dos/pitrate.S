/* PITRATE.COM: runs the timer at divisor 1193 (about 1 kHz) with its own
   IRQ0 handler, which counts and sends the EOI, until 1000 interrupts have
   come; then puts back divisor 0 (65536) and the vector, and exits. */
	.code16
	.section .text.start,"ax"
	.globl	_start
_start:
	movw	$0x3508, %ax
	int	$0x21
	movw	%bx, old8
	movw	%es, old8+2
	movw	$0x2508, %ax
	movw	$timer, %dx
	int	$0x21
	movw	$1193, %bx
	call	set_divisor

1:	cmpw	$1000, ticks
	jb	1b

	xorw	%bx, %bx
	call	set_divisor
	pushw	%ds
	lds	old8, %dx
	movw	$0x2508, %ax
	int	$0x21
	popw	%ds
	movw	$0x4C00, %ax
	int	$0x21

set_divisor:	/* channel 0, low then high byte, mode 2 */
	cli
	movb	$0x34, %al
	outb	%al, $0x43
	movb	%bl, %al
	outb	%al, $0x40
	movb	%bh, %al
	outb	%al, $0x40
	sti
	ret

timer:	pushw	%ax
	incw	%cs:ticks
	movb	$0x20, %al
	outb	%al, $0x20
	popw	%ax
	iret

	.section .data
ticks:	.word	0
old8:	.long	0
