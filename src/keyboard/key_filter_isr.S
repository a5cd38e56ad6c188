/*
 * Keyboard interrupt (vector 9) in front of the handler found there.
 *
 * Esc's make code (01h) goes on to the saved handler by a far jump, with
 * every register, the flags and the stack as they were at entry: that
 * handler reads port 60h again and finds the same byte, since the
 * controller keeps it until the next one arrives. Every other byte is
 * acknowledged here (a pulse on bit 7 of port 61h, then a non-specific EOI)
 * and never reaches the BIOS.
 *
 * It uses one word of the interrupted stack, reaches saved_key_vector
 * through CS, and never enables interrupts.
 */
	.code16
	.section .text.key_filter_isr,"ax"
	.globl	key_filter_isr
	.type	key_filter_isr, @function
key_filter_isr:
	pushw	%ax
	inb	$0x60, %al
	cmpb	$0x01, %al
	jne	.Ldrop
	popw	%ax
	/* FLAGS as the CPU entered us: the interrupted FLAGS, IF and TF clear. */
	pushw	4(%esp)
	andw	$0xFCFF, (%esp)
	popfw
	ljmp	*%cs:saved_key_vector

.Ldrop:
	inb	$0x61, %al
	movb	%al, %ah
	orb	$0x80, %al
	outb	%al, $0x61
	movb	%ah, %al
	outb	%al, $0x61
	movb	$0x20, %al
	outb	%al, $0x20
	popw	%ax
	iret
	.size	key_filter_isr, . - key_filter_isr
