// The maker's own material shown in the about section. Every value here is a
// placeholder to be replaced before release; the images live in public/img/.
export const makerInfo = {
  authorName: '（作者名）',
  accountName: '（公众号名称）',
  homeUrl: 'https://example.com/tidelark',
  sourceUrl: 'https://example.com/tidelark/source',
  qqGroupName: 'Tidelark 交流群',
  qqGroupNumber: '000000000',
  images: {
    appreciation: '/img/wxzsm.jpg',
    account: '/img/wxgzh.jpg',
    qqGroup: '/img/qq.jpg',
  },
} as const;
