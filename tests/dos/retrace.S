/* RETRACE.COM: waits for 70 vertical retraces in text mode 03h, then
   sets the VESA mode 0101h (640x480) and waits for 60 more, then goes back
   to mode 03h. A wait: port 3DAh bit 3 set, then clear. */
	.code16
	.section .text.start,"ax"
	.globl	_start
_start:
	movw	$70, %cx
	call	retraces
	movw	$0x4F02, %ax
	movw	$0x0101, %bx
	int	$0x10
	movw	$60, %cx
	call	retraces
	movw	$0x0003, %ax
	int	$0x10
	movw	$0x4C00, %ax
	int	$0x21

retraces:
	movw	$0x3DA, %dx
1:	inb	%dx, %al
	testb	$0x08, %al
	jz	1b
2:	inb	%dx, %al
	testb	$0x08, %al
	jnz	2b
	loop	1b
	ret
