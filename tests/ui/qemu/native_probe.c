/* A static i386 program that only exits with status 0. Built with byte 8 of
 * its ELF header set to 1, it matches no qemu registration: it runs only
 * where the kernel itself runs 32-bit x86 code.
 *
 *   gcc -m32 -static -nostdlib -ffreestanding -fno-pie -no-pie
 */
void _start(void) {
    __asm__ volatile("movl $1, %eax\n\txorl %ebx, %ebx\n\tint $0x80");
}
