/* TSENGREGS.COM: prints what the Tseng registers read back on this machine,
   as four hex bytes and a line end: CRTC 33h after 0Ah and after 05h were
   written, then port 3CDh after AAh and after 55h. */
	.code16
	.section .text.start,"ax"
	.globl	_start
_start:
	movw	$0x3D4, %dx
	movw	$0x0A33, %ax
	call	crtc33
	movw	$0x0533, %ax
	call	crtc33
	movb	$0xAA, %al
	call	segment
	movb	$0x55, %al
	call	segment
	movb	$0x09, %ah
	movw	$line_end, %dx
	int	$0x21
	movw	$0x4C00, %ax
	int	$0x21

/* CRTC[33h] <- AH (AX = value << 8 | 33h), then prints CRTC[33h]. */
crtc33:
	movw	$0x3D4, %dx
	outw	%ax, %dx
	movb	$0x33, %al
	outb	%al, %dx
	incw	%dx
	inb	%dx, %al
	jmp	print_hex

/* Port 3CDh <- AL, then prints port 3CDh. */
segment:
	movw	$0x3CD, %dx
	outb	%al, %dx
	inb	%dx, %al

/* Prints AL as two hex digits and a space. */
print_hex:
	movb	%al, %bl
	shrb	$4, %al
	call	hex_digit
	movb	%bl, %al
	call	hex_digit
	movb	$' ', %dl
	movb	$0x02, %ah
	int	$0x21
	ret

hex_digit:
	andb	$0x0F, %al
	addb	$'0', %al
	cmpb	$'9', %al
	jbe	1f
	addb	$'A' - '0' - 10, %al
1:	movb	%al, %dl
	movb	$0x02, %ah
	int	$0x21
	ret

line_end:
	.ascii	"\r\n$"
