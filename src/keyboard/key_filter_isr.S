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
 * Its one word of the interrupted stack holds the FLAGS it was entered
 * with, which the comparison spoils; AX waits in a word of its own. Both
 * that word and saved_key_vector are reached through CS, and nothing is
 * addressed through SP, so the handler depends neither on the interrupted
 * code's DS nor on the upper half of its ESP. Interrupts stay disabled.
 */
	.code16
	.section .text.key_filter_isr,"ax"
	.globl	key_filter_isr
	.type	key_filter_isr, @function
key_filter_isr:
	pushfw
	movw	%ax, %cs:.Lsaved_ax
	inb	$0x60, %al
	cmpb	$0x01, %al
	movw	%cs:.Lsaved_ax, %ax	/* MOV keeps the comparison's flags */
	jne	.Ldrop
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
	movw	%cs:.Lsaved_ax, %ax
	popfw
	iret
	.size	key_filter_isr, . - key_filter_isr

	.section .bss.key_filter_isr,"aw",@nobits
.Lsaved_ax:
	.skip	2
