/* KEYS.COM: reads three keys with INT 16h AH=00h and prints each as its
   character and scan code bytes, then the shift flags (AH=02h), then puts
   a space into the buffer with AH=05h and prints what AH=01h sees (ZF as
   "0"/"1" and AL) and what AH=00h then takes out. */
	.code16
	.section .text.start,"ax"
	.globl	_start
_start:
	movw	$3, %si
1:	movb	$0x00, %ah
	int	$0x16
	call	put2
	decw	%si
	jnz	1b

	movb	$0x02, %ah
	int	$0x16
	call	put1

	movb	$0x05, %ah
	movw	$0x3920, %cx
	int	$0x16
	movb	$0x01, %ah
	int	$0x16
	pushf
	pushw	%ax
	movb	$'0', %al
	jnz	2f
	movb	$'1', %al
2:	call	put1
	popw	%ax
	popf
	call	put1
	movb	$0x00, %ah
	int	$0x16
	call	put2
	movw	$0x4C00, %ax
	int	$0x21

put2:	pushw	%ax			/* AL, then AH */
	call	put1
	popw	%ax
	movb	%ah, %al
put1:	pushw	%ax
	movb	%al, %dl
	movb	$0x02, %ah
	int	$0x21
	popw	%ax
	ret
