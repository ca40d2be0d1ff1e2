/*
 * resource_format.h: the byte layout of a module's compiled resources, as
 * the resource compiler writes them and the platform reads them.
 *
 * All numbers are little-endian. The block starts with a header:
 *   u32 magic "VKRS" (0x53524B56), u16 version (1), u16 entry count
 * followed by the entries, one after another:
 *   u16 type       RT_BITMAP 2, RT_ICON 3, RT_DIALOG 5, RT_GROUP_ICON 14
 *   u16 id         the resource number when nameLength is 0, else 0
 *   u16 nameLength length of the resource name (no terminator), 0 if numbered
 *   u32 size       bytes of data
 *   nameLength bytes of name (upper case), then size bytes of data.
 * Names compare without regard to case.
 *
 * Data by type:
 * - RT_BITMAP: a packed device-independent bitmap: the 40-byte
 *   BITMAPINFOHEADER, the colour table, then the pixel rows bottom-up, each
 *   padded to 4 bytes (a .bmp file without its 14-byte file header).
 * - RT_ICON: one icon image: BITMAPINFOHEADER (height doubled), colour table,
 *   XOR pixels, AND mask, as in an .ico file.
 * - RT_GROUP_ICON: the icon directory: u16 0, u16 1, u16 count, then per image
 *   u8 width, u8 height, u8 colours, u8 0, u16 planes, u16 bits, u32 bytes,
 *   u16 the RT_ICON id of the image.
 * - RT_DIALOG: a dialog template:
 *     u32 style, u8 item count, i16 x, y, cx, cy,
 *     menu name (zero-terminated, empty for none), class name (same),
 *     caption (zero-terminated); if style has DS_SETFONT: u16 point size
 *     and the face name (zero-terminated);
 *   then per item:
 *     i16 x, y, cx, cy, u16 id, u32 style, u8 class (VK_DLGCLASS_*
 *     below), text (zero-terminated; for an icon the icon's
 *     resource name), u8 0 (no creation data).
 *   Positions and sizes are in dialog units.
 * The platform checks every length against the block before it reads.
 */
#ifndef VANTIK_RESOURCE_FORMAT_H
#define VANTIK_RESOURCE_FORMAT_H

#define VK_RESOURCE_MAGIC 0x53524B56u
#define VK_RESOURCE_VERSION 1
/* The largest block the platform loads, in bytes. */
#define VK_RESOURCE_MAX_BLOCK (16u * 1024 * 1024)

/* The class byte of a dialog template's item. */
#define VK_DLGCLASS_BUTTON 0x80
#define VK_DLGCLASS_EDIT 0x81
#define VK_DLGCLASS_STATIC 0x82

#endif /* VANTIK_RESOURCE_FORMAT_H */
