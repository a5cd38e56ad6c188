/*
 * The far items, built from content/ by the tools at build time. Each starts
 * at a paragraph, so its far address is (CS + offset / 16):0000.
 */
	.macro	item name, file
	.section .far.\name,"a"
	.balign	16
	.globl	\name
\name:
	.incbin	"\file"
\name\()_end:
	.size	\name, \name\()_end - \name
	.endm

	item	picture_band0, "band0.bin"
	item	picture_band1, "band1.bin"
	item	picture_band2, "band2.bin"
	item	picture_band3, "band3.bin"
	item	picture_band4, "band4.bin"
	item	picture_palette, "palette.bin"
	item	song_data, "song.cmf"
	item	fm_driver_image, "fmdriver.bin"
	item	closing_screen, "closing.bin"
