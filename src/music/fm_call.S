/*
 * void fm_call(FmRegs *regs)
 *
 * A far call into the FM driver at fm_driver_entry with BX = the function
 * and AX, DX, CX, DI = its arguments. AX and DX come back into *regs with
 * the FLAGS the driver returned. Every other register is kept here too.
 *
 * FmRegs: ax 0, bx 2, cx 4, dx 6, di 8, flags 10.
 */
	.code16
	.section .text.fm_call,"ax"
	.globl	fm_call
	.type	fm_call, @function
fm_call:
	pushal
	pushw	%ds
	pushw	%es
	movl	32+4+4(%esp), %esi	/* regs: past pushal, ds/es, return */
	movw	0(%si), %ax
	movw	2(%si), %bx
	movw	4(%si), %cx
	movw	6(%si), %dx
	movw	8(%si), %di
	pushw	%si
	lcallw	*fm_driver_entry
	popw	%si
	pushfw
	popw	10(%si)
	movw	%ax, 0(%si)
	movw	%dx, 6(%si)
	popw	%es
	popw	%ds
	popal
	retl
	.size	fm_call, . - fm_call
