/*
 * A scripted stand-in for the FM driver, for the host tests: the same first
 * bytes and calling convention, no chip and no interrupts. It logs every
 * call (BX, AX, DX, CX, DI) and answers from a script the test writes into
 * the image before the run:
 *
 *   offset  8  init_ax      AX that FFFFh returns (1: ready)
 *          10  init_carry   1: FFFFh returns with the carry flag set
 *          12  fn1_result   DX:AX that function 1 returns (offset, segment)
 *          16  play_status  FFFFh: function 6 leaves the status byte alone;
 *                           otherwise it writes this byte there (0: the
 *                           song ends at once)
 *          18  log_count    calls logged
 *          20  log          64 entries of 5 words: BX, AX, DX, CX, DI
 *
 * Every register but the results comes back unchanged.
 */
	.code16
	.section .text.entry,"ax"
	.globl	driver_start
driver_start:
	.byte	0xE9
	.word	dispatch - (driver_start + 3)
	.ascii	"FMDRV"

init_ax:	.word	1
init_carry:	.word	0
fn1_result:	.word	0, 0
play_status:	.word	0xFFFF
log_count:	.word	0
log:		.skip	64 * 10
log_end:
status_byte:	.word	0, 0

dispatch:
	pushw	%si
	pushw	%ds
	pushw	%cs
	popw	%ds
	movw	log_count, %si
	cmpw	$64, %si
	jae	1f
	imulw	$10, %si, %si
	movw	%bx, log+0(%si)
	movw	%ax, log+2(%si)
	movw	%dx, log+4(%si)
	movw	%cx, log+6(%si)
	movw	%di, log+8(%si)
	incw	log_count
1:	cmpw	$0xFFFF, %bx
	je	init
	cmpw	$1, %bx
	je	status_address
	cmpw	$6, %bx
	je	play
done:	popw	%ds
	popw	%si
	lretw

init:	movw	init_ax, %ax
	cmpw	$0, init_carry
	popw	%ds
	popw	%si
	je	2f
	stc
	lretw
2:	clc
	lretw

status_address:
	movw	%ax, status_byte
	movw	%dx, status_byte+2
	movw	fn1_result, %ax
	movw	fn1_result+2, %dx
	jmp	done

play:	cmpw	$0xFFFF, play_status
	je	done
	pushw	%es
	pushw	%ax
	lesw	status_byte, %si
	movb	play_status, %al
	movb	%al, %es:(%si)
	popw	%ax
	popw	%es
	jmp	done
