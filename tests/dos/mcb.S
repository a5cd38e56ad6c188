/* MCB.COM: the DOS memory arena. Shrinks its own block to 1000h
   paragraphs, allocates 100h, asks for FFFFh, frees the block, frees a
   segment that is no block, and grows its own block to FFFFh. After each
   call it prints CF (0/1) and AX as two bytes; after the two failures to
   find memory also BX. */
	.code16
	.section .text.start,"ax"
	.globl	_start
_start:
	movw	%cs, %bp		/* the PSP */
	movw	%bp, %es
	movb	$0x4A, %ah
	movw	$0x1000, %bx
	int	$0x21
	call	result

	movb	$0x48, %ah
	movw	$0x0100, %bx
	int	$0x21
	movw	%ax, %di
	call	result

	movb	$0x48, %ah
	movw	$0xFFFF, %bx
	int	$0x21
	call	result
	call	put_bx

	movw	%di, %es
	movb	$0x49, %ah
	int	$0x21
	call	result

	movw	$0x1234, %ax
	movw	%ax, %es
	movb	$0x49, %ah
	int	$0x21
	call	result

	movw	%bp, %es
	movb	$0x4A, %ah
	movw	$0xFFFF, %bx
	int	$0x21
	call	result
	call	put_bx
	movw	$0x4C00, %ax
	int	$0x21

result:	/* CF, then AX (as the call left them) */
	pushw	%ax
	movb	$'0', %dl
	jnc	1f
	movb	$'1', %dl
1:	movb	$0x02, %ah
	int	$0x21
	popw	%ax
put_ax:	pushw	%ax
	movb	%al, %dl
	movb	$0x02, %ah
	int	$0x21
	popw	%ax
	movb	%ah, %dl
	movb	$0x02, %ah
	int	$0x21
	ret
put_bx:	movw	%bx, %ax
	jmp	put_ax
