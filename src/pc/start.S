/*
 * Start-up. DOS enters here with CS:IP and SS:SP from the MZ header (both
 * segments are the load segment, so SS = CS already) and DS = ES = PSP.
 *
 * Until the CPU is known to be a 386 only 8086 instructions run: FLAGS bits
 * 12-15 always read 1 on an 8086/80186 and always read 0 on a 80286 in real
 * mode; only a 386 or later keeps what was written there.
 */
	.code16
	.section .text.start,"ax"
	.globl	_start
_start:
	movw	%es, %bp		/* PSP segment, kept until the 386 path */
	movw	%cs, %ax
	movw	%ax, %ds
	pushf				/* FLAGS as DOS gave them, put back below */
	pushf
	popw	%ax
	andw	$0x0fff, %ax
	pushw	%ax
	popf
	pushf
	popw	%ax
	andw	$0xf000, %ax
	cmpw	$0xf000, %ax
	je	.Lold_cpu
	movw	$0xf000, %ax
	pushw	%ax
	popf
	pushf
	popw	%ax
	testw	$0xf000, %ax
	jz	.Lold_cpu
	popf

	/* A 386: segments, a clean 32-bit stack pointer, bss. */
	movw	%cs, %ax
	movw	%ax, %es
	cli
	movw	%ax, %ss
	movl	$__stack_top, %esp
	sti
	cld
	movw	$__bss_start, %di
	movw	$__bss_end, %cx
	subw	%di, %cx
	xorb	%al, %al
	rep stosb
	movw	%bp, psp_segment

	/* Keep PSP + image + stack; give the rest back to DOS (AH=4Ah). */
	movw	%cs, %bx
	subw	%bp, %bx
	addw	$__image_paragraphs, %bx
	movw	%bp, %es
	movb	$0x4a, %ah
	int	$0x21
	movw	%cs, %ax
	movw	%ax, %es

	calll	content_init
	calll	show_main
	movb	$0x4c, %ah		/* AL = the show's status */
	int	$0x21

.Lold_cpu:
	popf
	movw	$cpu_message, %dx
	movb	$0x09, %ah
	int	$0x21
	movw	$0x4c01, %ax
	int	$0x21

	.section .rodata.start,"a"
cpu_message:
	.ascii	"LOADER needs a 386 or later processor.\r\n$"

	.section .bss.start,"aw",@nobits
	.globl	psp_segment
psp_segment:
	.skip	2
