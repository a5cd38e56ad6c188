/*
 * void intcall(uint8_t int_no, const BiosRegs *in, BiosRegs *out)
 *
 * Loads AX..BP, DS and ES from *in, issues INT int_no and stores AX..BP, DS,
 * ES and FLAGS into *out. The program uses INT 10h, 16h and 21h; each has a
 * stub here (no self-modified INT: caching emulators do not all see the
 * patched byte), and any other number returns at once with *out untouched.
 *
 * BiosRegs: ax 0, bx 2, cx 4, dx 6, si 8, di 10, bp 12, ds 14, es 16, flags 18.
 */
	.code16
	.section .text.intcall,"ax"
	.globl	intcall
	.type	intcall, @function
intcall:
	movb	4(%esp), %al
	movw	$int_10, %cs:.Lstub
	cmpb	$0x10, %al
	je	1f
	movw	$int_16, %cs:.Lstub
	cmpb	$0x16, %al
	je	1f
	movw	$int_21, %cs:.Lstub
	cmpb	$0x21, %al
	je	1f
	retl
1:	pushal
	pushw	%ds
	pushw	%es
	movl	32+4+4+4(%esp), %esi	/* in: past pushal, ds/es, return, int_no */
	movw	2(%si), %bx
	movw	4(%si), %cx
	movw	6(%si), %dx
	movw	10(%si), %di
	movw	12(%si), %bp
	movw	16(%si), %es
	movw	0(%si), %ax
	pushw	14(%si)
	movw	8(%si), %si
	popw	%ds
	callw	*%cs:.Lstub
	pushfw
	pushw	%si
	pushw	%ds
	pushw	%cs
	popw	%ds
	movl	6+4+32+4+4+4(%esp), %esi	/* out: past flags/si/ds, ds/es, pushal, return, int_no, in */
	movw	%ax, 0(%si)
	movw	%bx, 2(%si)
	movw	%cx, 4(%si)
	movw	%dx, 6(%si)
	movw	%di, 10(%si)
	movw	%bp, 12(%si)
	movw	%es, 16(%si)
	popw	14(%si)			/* ds */
	popw	8(%si)			/* si */
	popw	18(%si)			/* flags */
	popw	%es
	popw	%ds
	popal
	retl
	.size	intcall, . - intcall

int_10:	int	$0x10
	retw
int_16:	int	$0x16
	retw
int_21:	int	$0x21
	retw

	.section .bss.intcall,"aw",@nobits
.Lstub:	.skip	2
