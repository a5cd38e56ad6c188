/*
 * Stand-in for the FM music driver until the real one lands: the entry jump
 * and the "FMDRV" signature, and every function answers AX = 0, which makes
 * the host's initialisation fail and the show run silent.
 */
	.code16
	.section .text.entry,"ax"
	.globl	driver_start
driver_start:
	jmp	dispatch
	.ascii	"FMDRV"
dispatch:
	xorw	%ax, %ax
	lretw
