/*
 * void put_pixel(int16_t x, int16_t y, uint16_t colour), regparm(3):
 * x in AX, y in DX, colour in CX (its low byte is stored).
 *
 * Drops the pixel unless 0 <= x < screen_width and 0 <= y < screen_height
 * (signed). The linear address y * screen_width + x is formed by MUL (the
 * 32-bit product in DX:AX) and an add with carry into DX: BX is the offset
 * in the window at A000h, DX the bank. When DX is not current_bank,
 * select_bank maps it first. That is the common path: four comparisons,
 * one multiplication, one add with carry, one comparison with
 * current_bank and one store, no call; it runs for each of the picture's
 * 307,200 pixels, which is why it is written out here.
 *
 * Keeps EBX, ESI, EDI and EBP, as compiled callers expect.
 */
	.code16

	/* AdapterRecord: the offsets of the fields used here. */
	CURRENT_BANK = 4
	SCREEN_WIDTH = 18
	SCREEN_HEIGHT = 20

	.section .text.put_pixel,"ax"
	.globl	put_pixel
	.type	put_pixel, @function
put_pixel:
	testw	%ax, %ax
	js	.Ldrop
	cmpw	adapter + SCREEN_WIDTH, %ax
	jge	.Ldrop
	testw	%dx, %dx
	js	.Ldrop
	cmpw	adapter + SCREEN_HEIGHT, %dx
	jge	.Ldrop
	pushl	%ebx
	movw	%ax, %bx
	movw	%dx, %ax
	mulw	adapter + SCREEN_WIDTH		/* DX:AX = y * screen_width */
	addw	%ax, %bx
	adcw	$0, %dx				/* + x: BX offset, DX bank */
	cmpw	adapter + CURRENT_BANK, %dx
	jne	.Lnew_bank
.Lstore:
	movw	window_segment, %fs
	movb	%cl, %fs:(%bx)
	popl	%ebx
.Ldrop:
	retl

/* select_bank(bank) is cdecl: it keeps EBX, and ECX is its to spoil. */
.Lnew_bank:
	pushl	%ecx
	pushl	%edx
	calll	select_bank
	popl	%edx
	popl	%ecx
	jmp	.Lstore
	.size	put_pixel, . - put_pixel

	.section .rodata.put_pixel,"a"
window_segment:
	.word	0xA000
