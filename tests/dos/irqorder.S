/* IRQORDER.COM: takes over vectors 8 and 9 with handlers that note their
   letter and go on to the saved handler by a far jump. With interrupts
   off long enough for a timer tick and a keystroke to wait together, STI
   lets them in by priority. Then it reads the key through the BIOS and
   prints the notes ("T", "K", in the order taken) and the key's character. */
	.code16
	.section .text.start,"ax"
	.globl	_start
_start:
	movw	$0x3508, %ax
	int	$0x21
	movw	%bx, old8
	movw	%es, old8+2
	movw	$0x3509, %ax
	int	$0x21
	movw	%bx, old9
	movw	%es, old9+2
	movw	$0x2508, %ax
	movw	$timer, %dx
	int	$0x21
	movw	$0x2509, %ax
	movw	$keyboard, %dx
	int	$0x21

	cli				/* about 0.1 s with both requests coming in */
	movw	$8, %dx
1:	movw	$0xFFFF, %cx
2:	loop	2b
	decw	%dx
	jnz	1b
	sti
	nop

	movb	$0x00, %ah		/* the key, through the chained BIOS handler */
	int	$0x16
	pushw	%ax

	pushw	%ds
	lds	old8, %dx
	movw	$0x2508, %ax
	int	$0x21
	popw	%ds
	pushw	%ds
	lds	old9, %dx
	movw	$0x2509, %ax
	int	$0x21
	popw	%ds

	movw	$notes, %si
	movw	count, %cx
3:	lodsb
	movb	%al, %dl
	movb	$0x02, %ah
	int	$0x21
	loop	3b
	popw	%dx
	movb	$0x02, %ah
	int	$0x21
	movw	$0x4C00, %ax
	int	$0x21

note:	/* AL = letter; DS is this program's segment */
	pushw	%bx
	movw	%cs:count, %bx
	movb	%al, %cs:notes(%bx)
	incw	%cs:count
	popw	%bx
	ret

timer:	pushw	%ax
	movb	$'T', %al
	call	note
	popw	%ax
	ljmp	*%cs:old8

keyboard:
	pushw	%ax
	movb	$'K', %al
	call	note
	popw	%ax
	ljmp	*%cs:old9

	.section .data
count:	.word	0
old8:	.long	0
old9:	.long	0
notes:	.skip	16
