/*
 * The driver's first bytes: a near jump to the dispatcher and "FMDRV". The
 * host enters offset 0 with a far call, BX = the function, AX, DX, CX, DI =
 * its arguments; it gets AX and DX back as the results, carry set on an
 * error, and every other register, 32-bit halves too, as it was.
 *
 * The dispatcher and the timer handler run the compiled code on a stack of
 * their own inside the image with CS = DS = ES = SS, interrupts disabled
 * all the way through: the timer handler cannot break into a host call, and
 * a second timer interrupt cannot break into the first, since the handler
 * chains to the BIOS only after it has left its own stack.
 */
	.code16
	.section .text.entry,"ax"
	.globl	driver_start
driver_start:
	.byte	0xE9			/* jmp near: always three bytes */
	.word	dispatch - (driver_start + 3)
	.ascii	"FMDRV"

/*
 * One stack serves both: a host call and the timer handler never run at
 * the same time. Over the carried song the handler went 164 bytes deep
 * (a note-on that loads an instrument, under the saved registers).
 */
#define STACK_BYTES	256

/* pushal frame, above the four segment registers */
#define FRAME_EDX	8+20
#define FRAME_EAX	8+28
#define FRAME_FLAGS	8+32

dispatch:
	pushfw
	cli
	pushal
	pushw	%ds
	pushw	%es
	pushw	%fs
	pushw	%gs
	movw	%cs, %bp
	movw	%bp, %ds
	movw	%ax, host_call+0
	movw	%dx, host_call+2
	movw	%bx, host_call+4
	movw	%cx, host_call+6
	movw	%di, host_call+8
	movw	%ss, caller_ss
	movl	%esp, caller_esp
	movw	%bp, %ss
	movl	$stack_top, %esp
	movw	%bp, %es
	cld
	calll	driver_function
	lssl	caller_esp, %esp
	movw	host_call+10, %ax
	andb	$0xFE, FRAME_FLAGS(%esp)
	orb	%al, FRAME_FLAGS(%esp)
	movw	host_call+0, %ax
	movw	%ax, FRAME_EAX(%esp)
	movw	host_call+2, %ax
	movw	%ax, FRAME_EDX(%esp)
	popw	%gs
	popw	%fs
	popw	%es
	popw	%ds
	popal
	popfw
	lretw

/*
 * IRQ 0 at the song's clock: the song advances one tick, then either the
 * saved BIOS handler runs (on the interrupted stack, as a hardware
 * interrupt would have found it) or the interrupt controller gets its
 * end-of-interrupt here.
 */
	.globl	timer_isr
timer_isr:
	movw	%ss, %cs:isr_ss
	movl	%esp, %cs:isr_esp
	pushw	%cs
	popw	%ss
	movl	$stack_top, %esp
	pushal
	pushw	%ds
	pushw	%es
	pushw	%fs
	pushw	%gs
	movw	%cs, %ax
	movw	%ax, %ds
	movw	%ax, %es
	cld
	calll	timer_tick
	movb	%al, chain_now
	popw	%gs
	popw	%fs
	popw	%es
	popw	%ds
	popal
	lssl	%cs:isr_esp, %esp
	testb	$1, %cs:chain_now
	jz	1f
	pushfw
	lcallw	*%cs:saved_vector
	iretw
1:	pushw	%ax
	movb	$0x20, %al		/* non-specific EOI to the 8259 */
	outb	%al, $0x20
	popw	%ax
	iretw

/* IRQ 1: straight on to the handler found in vector 9, nothing touched. */
	.globl	keyboard_isr
keyboard_isr:
	ljmpw	*%cs:saved_vector+4

	.section .bss.entry,"aw",@nobits
	.balign	4
caller_esp:	.skip	4
caller_ss:	.skip	2
isr_esp:	.skip	4
isr_ss:		.skip	2
chain_now:	.skip	1
	.balign	4
	.skip	STACK_BYTES
stack_top:
